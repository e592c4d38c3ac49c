// Menu handler binding, menu enabling and the About box.
#include "app/AboutWindow.h"
#include "app/CalibrationLinkWindow.h"
#include "app/MenuBar1.h"
#include "app/TrafficLogWindow.h"
#include "app/WebRemoteWindow.h"
#include "app/Window1.h"
#include "measurewindow/MeasureWindow.h"
#include "model/ControlModel.h"
#include "protocol/MenuTable.h"
#include "session/GeneratorSession.h"
#include "widgets/PreviewProvider.h"

#include <QAction>
#include <QMenu>
#include <QRadioButton>

void Window1::AddMenuHandlers() {
    if (!menuBar_)
        return;
    // Every item of the table goes to the model by its array's name; the model's table look-up
    // decides what runs, so a menu added to the table needs nothing here.
    for (const MenuEntry &entry : MenuEntries()) {
        for (QAction *a : menuBar_->findChildren<QAction *>(entry.array)) {
            const int index = a->property("index").toInt();
            connect(a, &QAction::triggered, this, [this, array = entry.array, index] {
                // The platform has already toggled the clicked item; the marks are the choices'
                // to set, so they show the choices again before the model moves them.
                ShowChoices(session_->chosen());
                chooseArrayItem(array, index);
            });
        }
        // Shortcuts and programmatic triggers do not open a menu: keep the enabled flags in step
        // with the checkmarks they depend on.
        if (entry.allows)
            for (QAction *a : menuBar_->findChildren<QAction *>(entry.enabledBy))
                connect(a, &QAction::toggled, this, [this] { EnableMenuItems(); });
    }
    if (QAction *about = AppleAbout())
        connect(about, &QAction::triggered, this, [this] { AppleAbout_Action(); });
    if (QAction *load = Load_History())
        connect(load, &QAction::triggered, this, [this] { Load_History_Action(); });
    if (QAction *save = Save_History())
        connect(save, &QAction::triggered, this, [this] { Save_History_Action(); });
    if (QAction *log = TrafficLog())
        connect(log, &QAction::triggered, this, [this] { TrafficLog_Action(); });
    if (QAction *preview = Preview())
        connect(preview, &QAction::triggered, this, [this] { Preview_Action(); });
    if (QAction *link = CalibrationLink())
        connect(link, &QAction::triggered, this, [this] { CalibrationLink_Action(); });
    if (QAction *remote = WebRemote())
        connect(remote, &QAction::triggered, this, [this] { WebRemote_Action(); });
    if (QAction *measure = Measure())
        connect(measure, &QAction::triggered, this, [this] { Measure_Action(); });
    if (QAction *quit = FileQuit())
        connect(quit, &QAction::triggered, this, [this] { close(); });

    for (QMenu *m : menuBar_->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly))
        connect(m, &QMenu::aboutToShow, this, [this] { EnableMenuItems(); });
    EnableMenuItems();
}

void Window1::ShowChoices(const ChosenState &chosen) {
    if (menuBar_)
        menuBar_->showChoices(chosen);
}

void Window1::EnableMenuItems() {
    if (!menuBar_)
        return;
    // The menu table's rules: an item array follows the item checked in the array it depends on
    // (a deep-colour depth only for the 4:4:4 and RGB outputs, the channels only while
    // gray-to-colour is off).
    // While a measurement holds the generator none of them can send: shown off, with the reason.
    const QString held = session_->held();
    for (const MenuEntry &entry : MenuEntries()) {
        bool enabled = true;
        if (entry.allows) {
            int enabler = -1;
            for (int i = 0; QAction *a = menuItem(entry.enabledBy, i); ++i)
                if (a->isChecked())
                    enabler = i;
            enabled = MenuEntryEnabled(entry, enabler);
        }
        for (int i = 0; i < entry.count(); ++i)
            if (QAction *a = menuItem(entry.array, i)) {
                a->setEnabled(enabled && held.isEmpty());
                a->setToolTip(held);
            }
    }
    // The captions that follow the choices (Channels under an RGB output) and the Deep-Color
    // menu, off while a 4:2:2 output carries its own depth, are the model's.
    const QString channels = SettingArray(Setting::Channels);
    for (int i = 0; i < model_->menuItemCount(channels); ++i) {
        QAction *a = menuItem(channels, i);
        const QString caption = model_->menuItem(channels, i).caption;
        if (a && a->text() != caption)
            a->setText(caption);
    }
    if (QMenu *deepColorMenu = DeepColorMenu()) {
        deepColorMenu->setEnabled(model_->deepColorMenuEnabled());
        deepColorMenu->menuAction()->setEnabled(model_->deepColorMenuEnabled());
    }
    // The picture can be drawn only while the connected port is a generator that tells its state.
    if (QAction *preview = Preview())
        preview->setEnabled(previewProvider_ && previewProvider_->available());
}

void Window1::adoptWindow(QWidget *window) {
    // Quit's shortcut belongs to the main window; a window of its own needs the action too.
    if (QAction *quit = FileQuit(); quit && !window->actions().contains(quit))
        window->addAction(quit);
}

void Window1::closeOtherWindows() {
    const QList<QWidget *> windows = {About, calibrationWindow_, trafficLogWindow_, remoteWindow_,
                                      measureWindow_};
    for (QWidget *w : windows) {
        if (w)
            w->close();
    }
    if (previewProvider_)
        previewProvider_->closeWindow();
}

void Window1::AppleAbout_Action() {
    if (!About) {
        About = new AboutWindow(this);
        adoptWindow(About);
    }
    About->show();
    About->raise();
    About->activateWindow();
}

void Window1::CalibrationLink_Action() {
    if (!calibrationWindow_) {
        calibrationWindow_ = new CalibrationLinkWindow(wordLink_, this);
        // What the generator has been told, as far as the session saw the words go out; the
        // link keeps up with later changes from the words it sees answered.
        calibrationWindow_->setHdmiRange(session_->state().range);
        connect(calibrationWindow_, &CalibrationLinkWindow::patchShown, this,
                &Window1::showLinkPatch);
        adoptWindow(calibrationWindow_);
    }
    calibrationWindow_->show();
    calibrationWindow_->raise();
    calibrationWindow_->activateWindow();
}

WebRemoteWindow *Window1::webRemote() {
    if (!remoteWindow_) {
        remoteWindow_ = new WebRemoteWindow(this);
        adoptWindow(remoteWindow_);
    }
    return remoteWindow_;
}

void Window1::WebRemote_Action() {
    webRemote()->show();
    remoteWindow_->raise();
    remoteWindow_->activateWindow();
}

void Window1::Measure_Action() {
    if (!measureWindow_) {
        measureWindow_ = new MeasureWindow(session_, &dialogs(), this);
        measureWindow_->setLiveFeed(liveFeed_);
        adoptWindow(measureWindow_);
    }
    measureWindow_->show();
    measureWindow_->raise();
    measureWindow_->activateWindow();
}
