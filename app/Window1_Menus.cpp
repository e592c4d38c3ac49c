// Menu handler binding, menu enabling and the About box.
#include "app/AboutWindow.h"
#include "app/CalibrationLinkWindow.h"
#include "app/MenuBar1.h"
#include "app/PreviewProvider.h"
#include "app/TrafficLogWindow.h"
#include "app/WebRemoteWindow.h"
#include "app/Window1.h"
#include "model/ControlModel.h"
#include "session/GeneratorSession.h"

#include <QAction>
#include <QMenu>
#include <QRadioButton>

namespace {
// The item of an array whose checkmark is on; -1 for none.
int checkedItem(const Window1 &w, const QString &array) {
    for (int i = 0;; ++i) {
        QAction *a = w.menuItem(array, i);
        if (!a)
            return -1;
        if (a->isChecked())
            return i;
    }
}
} // namespace

void Window1::AddMenuHandlers() {
    if (!menuBar_)
        return;
    using Handler = void (Window1::*)(int);
    static const struct {
        const char *name;
        Handler handler;
    } arrays[] = {
        {"Color75", &Window1::Color75_Action},
        {"Output", &Window1::Output_Action},
        {"Color100", &Window1::Color100_Action},
        {"Special", &Window1::Special_Action},
        {"PLUGE", &Window1::PLUGE_Action},
        {"Grayfield", &Window1::Grayfield_Action},
        {"Grayscale100", &Window1::Grayscale100_Action},
        {"Grayscale10", &Window1::Grayscale10_Action},
        {"Grayscale109", &Window1::Grayscale109_Action},
        {"DeepColor", &Window1::DeepColor_Action},
        {"F5994", &Window1::F5994_Action},
        {"F60", &Window1::F60_Action},
        {"F50", &Window1::F50_Action},
        {"F3DFP", &Window1::F3DFP_Action},
        {"F3DSSH", &Window1::F3DSSH_Action},
        {"F3DTB", &Window1::F3DTB_Action},
        {"Channels", &Window1::Channels_Action},
        {"Gray2Color", &Window1::Gray2Color_Action},
        {"WSize", &Window1::WSize_Action},
        {"CBSize", &Window1::CBSize_Action},
        {"GS_PLUGE", &Window1::GS_PLUGE_Action},
    };
    for (const auto &binding : arrays) {
        const auto items = menuBar_->findChildren<QAction *>(QString::fromLatin1(binding.name));
        for (QAction *a : items) {
            const int index = a->property("index").toInt();
            const Handler handler = binding.handler;
            connect(a, &QAction::triggered, this, [this, handler, index] {
                // The platform has already toggled the clicked item; the marks are the choices'
                // to set, so they show the choices again before the handler moves them.
                ShowChoices(session_->chosen());
                (this->*handler)(index);
            });
        }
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
    if (QAction *quit = FileQuit())
        connect(quit, &QAction::triggered, this, [this] { close(); });

    for (QMenu *m : menuBar_->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly))
        connect(m, &QMenu::aboutToShow, this, [this] { EnableMenuItems(); });
    // Shortcuts and programmatic triggers do not open a menu: keep the enabled flags in step with
    // the checkmarks they depend on.
    for (const Setting setting : {Setting::Output, Setting::Gray2Color}) {
        for (QAction *a : menuBar_->findChildren<QAction *>(SettingArray(setting)))
            connect(a, &QAction::toggled, this, [this] { EnableMenuItems(); });
    }
    EnableMenuItems();
}

void Window1::ShowChoices(const ChosenState &chosen) {
    if (menuBar_)
        menuBar_->showChoices(chosen);
}

void Window1::EnableMenuItems() {
    if (!menuBar_)
        return;
    // The model's rules over the choices as the checkmarks show them; its captions.
    ChosenState shown = session_->chosen();
    shown.output = checkedItem(*this, SettingArray(Setting::Output));
    shown.gray2Color = checkedItem(*this, SettingArray(Setting::Gray2Color));
    for (const Setting setting : {Setting::DeepColor, Setting::Channels}) {
        const QString array = SettingArray(setting);
        for (int i = 0; i < model_->menuItemCount(array); ++i) {
            QAction *a = menuItem(array, i);
            if (!a)
                continue;
            a->setEnabled(MenuItemEnabled(shown, array, i));
            const QString caption = model_->menuItem(array, i).caption;
            if (a->text() != caption)
                a->setText(caption);
        }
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
    const QList<QWidget *> windows = {About, CalibrationWindow, trafficLogWindow_, RemoteWindow};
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
    if (!CalibrationWindow) {
        CalibrationWindow = new CalibrationLinkWindow(wordLink_, this);
        // What the generator has been told, as far as the session saw the words go out; the
        // link keeps up with later changes from the words it sees answered.
        CalibrationWindow->setHdmiRange(session_->state().range);
        connect(CalibrationWindow, &CalibrationLinkWindow::patchShown, this,
                &Window1::showLinkPatch);
        adoptWindow(CalibrationWindow);
    }
    CalibrationWindow->show();
    CalibrationWindow->raise();
    CalibrationWindow->activateWindow();
}

WebRemoteWindow *Window1::webRemote() {
    if (!RemoteWindow) {
        RemoteWindow = new WebRemoteWindow(this);
        adoptWindow(RemoteWindow);
    }
    return RemoteWindow;
}

void Window1::WebRemote_Action() {
    webRemote()->show();
    RemoteWindow->raise();
    RemoteWindow->activateWindow();
}
