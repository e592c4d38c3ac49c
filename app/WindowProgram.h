#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SerialPort;
class Window1;

// What sets one window program of the product apart from another; everything else of their
// start-up is the same code.
struct WindowProgram {
    QString name;                      // the --version line's and every message's first word
    QString description;               // the first line of --help
    QList<QCommandLineOption> options; // beyond the common ones
    // The port list, once the command line is read; `explicitPaths` are the --port paths.
    std::function<std::unique_ptr<SerialPort>(const QCommandLineParser &parser,
                                              const QStringList &explicitPaths)>
        makePorts;
    // Anything the program adds to its window before the start-up search; may be empty.
    std::function<void(Window1 &window)> prepare;
};

// A window program from start to end: --help and --version answered without a display, the
// common options (--port, --log, --remote), the window's start-up and the event loop. Returns
// the exit code: 2 when --log or --remote cannot be carried out, before any window shows.
int RunWindowProgram(int argc, char *argv[], const WindowProgram &program);
