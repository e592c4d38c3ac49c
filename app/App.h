#pragma once

#include <QObject>

class MenuBar1;
class QAction;
class QIcon;

// The application object: owns the menu bar until the main window takes it, sets the default
// menu marks and quits when the last window closes.
class App : public QObject {
    Q_OBJECT
public:
    App();
    MenuBar1 *menuBar() const { return MenuBar1_; }
    QAction *menuItem(const QString &name, int index) const;
    void Event_Open();
    bool AutoQuit = false;
    // The program's icon, also set as every window's icon.
    static QIcon applicationIcon();

private:
    MenuBar1 *MenuBar1_ = nullptr;
};
