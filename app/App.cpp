#include "app/App.h"

#include "app/MenuBar1.h"

#include <QAction>
#include <QApplication>
#include <QIcon>

App::App() : MenuBar1_(new MenuBar1) {
    QApplication::setWindowIcon(applicationIcon());
}

QIcon App::applicationIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/hxt2416-desktop-48.png"), QSize(48, 48));
    icon.addFile(QStringLiteral(":/icons/hxt2416-desktop-256.png"), QSize(256, 256));
    return icon;
}

QAction *App::menuItem(const QString &name, int index) const {
    return MenuBar1_->item(name, index);
}

void App::Event_Open() {
    // The start-up marks, the choices every session starts with; the generator is not told.
    MenuBar1_->showChoices(ChosenState());
    AutoQuit = true;
    QApplication::setQuitOnLastWindowClosed(AutoQuit);
}
