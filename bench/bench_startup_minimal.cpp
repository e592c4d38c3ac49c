// The floor for the program's start-up: a Qt Widgets main window with a menu bar and one label,
// nothing else, ended as hxt2416-desktop is under HXT_EXIT_WHEN_SHOWN once its window is on
// the screen.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

class ExitWhenExposed : public QObject {
public:
    explicit ExitWhenExposed(QWidget &window) : window_(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose && watched == window_.windowHandle() &&
            window_.windowHandle()->isExposed()) {
            // After the expose has been handled: the first frame is drawn by then.
            QTimer::singleShot(0, [] {
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                const double cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
                std::printf("shown %.2f\n", cpuMs);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    QWidget &window_;
};

} // namespace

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
    ExitWhenExposed exit(window);
    app.installEventFilter(&exit);
    window.show();
    return app.exec();
}
