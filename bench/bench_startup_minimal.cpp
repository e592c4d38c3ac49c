// The floor for the program's start-up: a Qt Widgets main window with a menu bar and one label,
// nothing else, ended as hxt2416-desktop is under HXT_EXIT_WHEN_SHOWN once its window is on
// the screen.
#include "widgets/ExitWhenShown.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    for (const QString &title : {QStringLiteral("&File"), QStringLiteral("&Edit"),
                                 QStringLiteral("&View"), QStringLiteral("&Help")}) {
        QMenu *menu = window.menuBar()->addMenu(title);
        menu->addAction(QStringLiteral("&Open"));
        menu->addAction(QStringLiteral("&Close"));
    }
    window.setCentralWidget(new QLabel(QStringLiteral("A window")));
    ExitWhenShown exit(window);
    app.installEventFilter(&exit);
    window.show();
    return app.exec();
}
