#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

class Window1;

// The options every program of the product takes: --help, --version, --port PATH and --log FILE.
struct CommonOptions {
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Adds the serial device at <path> as a port of its "
                                           "own, searched first; may be given more than once."),
                            QStringLiteral("path")};
    QCommandLineOption log{QStringLiteral("log"),
                           QStringLiteral("Appends every exchange with the generator to <file>, "
                                          "one JSON object a line, from the start-up search on."),
                           QStringLiteral("file")};
    QCommandLineOption remote{
        QStringLiteral("remote"),
        QStringLiteral("Starts the web remote on <[addr:]port> (127.0.0.1 unless an address "
                       "is given; port 0 picks a free one) and prints its address."),
        QStringLiteral("[addr:]port")};
};

// True when the arguments ask only for --help or --version (before any "--"): those are answered
// by a core application, so that they work with no display, over ssh or in a script.
bool AsksForHelpOrVersion(int argc, const char *const *argv);

// Adds the common options to `parser`; the version shown is the product's.
void AddCommonOptions(QCommandLineParser &parser, const CommonOptions &options);

// Starts the log --log asks for on a window that has not searched yet, so the search is logged
// too. True when there is no --log or the log runs; false with the message for standard error
// when the file cannot be opened (the program then ends with exit code 2, before any window).
bool StartRequestedLog(Window1 &window, const QCommandLineParser &parser,
                       const CommonOptions &options, QString *message);

// Starts the web remote --remote asks for, before the window opens. True when there is no
// --remote (`address` left empty) or the remote listens (`address` is the page's address with
// its token); false with the message for standard error otherwise (exit code 2).
bool StartRequestedRemote(Window1 &window, const QCommandLineParser &parser,
                          const CommonOptions &options, QString *address, QString *message);
// After the window's start-up: shows the remote's window and lets the page's commands run once
// the program's event loop runs.
void FinishRequestedRemote(Window1 &window);
