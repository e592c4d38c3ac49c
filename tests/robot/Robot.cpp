// A generic input plugin that drives a real program of the product from the inside, for the
// tests that run the installed kind of binary (offscreen, no window system to send keys through).
// Loaded with QT_QPA_GENERIC_PLUGINS=hxtrobot; the steps come from HXT_ROBOT_STEPS, separated by
// ";":
//   started             wait until the program's start-up is over (it lets the last window end
//                       the program only then), so that no step lands in the start-up search
//   await:NAME          wait until a visible top-level widget NAME exists (10 s at most)
//   trigger:NAME        trigger the first action named NAME
//   key:SEQUENCE@NAME   make the top-level widget NAME the active window, then press SEQUENCE
//                       (e.g. Ctrl+Q) in it
//   say:TEXT            print "robot says TEXT" on standard error, so that a test knows how far
//                       the steps got (every step before it has returned)
//   grab:FILE@NAME      save a picture of the visible top-level widget NAME (a window or an
//                       open menu) to FILE, for looking at the real window
// A step that cannot be done prints "robot: ..." on standard error and ends the steps; the
// program then goes on as it would, so a test sees that it did not end.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGenericPlugin>
#include <QKeySequence>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

QWidget *visibleWindow(const QString &name) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible())
            return w;
    }
    return nullptr;
}

QAction *actionNamed(const QString &name) {
    for (QWidget *w : QApplication::allWidgets()) {
        for (QAction *a : w->actions()) {
            if (a->objectName() == name)
                return a;
        }
        if (auto *a = w->findChild<QAction *>(name))
            return a;
    }
    return nullptr;
}

class Robot : public QObject {
public:
    Robot() {
        steps_ = QString::fromLocal8Bit(qgetenv("HXT_ROBOT_STEPS"))
                     .split(QLatin1Char(';'), Qt::SkipEmptyParts);
        connect(&tick_, &QTimer::timeout, this, [this] { step(); });
        tick_.start(50);
        clock_.start();
    }

private:
    void fail(const QString &why) {
        std::fprintf(stderr, "robot: %s\n", qPrintable(why));
        tick_.stop();
    }

    void step() {
        if (busy_)
            return;
        if (steps_.isEmpty()) {
            tick_.stop();
            return;
        }
        const QString s = steps_.constFirst();
        const int colon = s.indexOf(QLatin1Char(':'));
        const QString verb = s.left(colon), arg = s.mid(colon + 1);
        if (verb == QLatin1String("started")) {
            if (!QGuiApplication::quitOnLastWindowClosed()) {
                if (clock_.elapsed() > 30000)
                    fail(QStringLiteral("the start-up did not end"));
                return;
            }
        } else if (verb == QLatin1String("await")) {
            if (!visibleWindow(arg)) {
                if (clock_.elapsed() > 10000)
                    fail(QStringLiteral("no window %1").arg(arg));
                return;
            }
        } else if (verb == QLatin1String("say")) {
            std::fprintf(stderr, "robot says %s\n", qPrintable(arg));
            std::fflush(stderr);
        } else if (verb == QLatin1String("grab")) {
            QWidget *w = visibleWindow(arg.section(QLatin1Char('@'), 1));
            if (!w)
                return fail(QStringLiteral("nothing to grab for %1").arg(arg));
            if (!w->grab().save(arg.section(QLatin1Char('@'), 0, 0)))
                return fail(QStringLiteral("cannot save %1").arg(arg));
        } else if (verb == QLatin1String("trigger")) {
            QAction *a = actionNamed(arg);
            if (!a)
                return fail(QStringLiteral("no action %1").arg(arg));
            next();
            // Triggering may open a modal window; the next steps run from the timer meanwhile.
            busy_ = true;
            a->trigger();
            busy_ = false;
            return;
        } else if (verb == QLatin1String("key")) {
            const QString keys = arg.section(QLatin1Char('@'), 0, 0);
            QWidget *w = visibleWindow(arg.section(QLatin1Char('@'), 1));
            if (!w)
                return fail(QStringLiteral("no window for %1").arg(arg));
            // An open menu takes the keys without being the active window.
            const bool popup = w->windowType() == Qt::Popup;
            if (!popup && QApplication::activeWindow() != w) {
                // Activation is asynchronous; a window shortcut needs its window active.
                w->activateWindow();
                if (clock_.elapsed() > 10000)
                    fail(QStringLiteral("%1 does not become active").arg(w->objectName()));
                return;
            }
            const QKeyCombination key = QKeySequence(keys)[0];
            next();
            busy_ = true;
            QWidget *target = w->focusWidget() ? w->focusWidget() : w;
            QTest::keyClick(target, key.key(), key.keyboardModifiers());
            busy_ = false;
            return;
        } else {
            return fail(QStringLiteral("unknown step %1").arg(s));
        }
        next();
    }

    void next() {
        steps_.removeFirst();
        clock_.restart();
    }

    QStringList steps_;
    QTimer tick_;
    QElapsedTimer clock_;
    bool busy_ = false;
};

} // namespace

class RobotPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "robot.json")
public:
    QObject *create(const QString &name, const QString &) override {
        return name.compare(QLatin1String("hxtrobot"), Qt::CaseInsensitive) == 0 ? new Robot
                                                                                 : nullptr;
    }
};

#include "Robot.moc"
