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
};

// Adds the common options to `parser`; the version shown is the product's.
void AddCommonOptions(QCommandLineParser &parser, const CommonOptions &options);

// Starts the log --log asks for on a window that has not searched yet, so the search is logged
// too. True when there is no --log or the log runs; false with the message for standard error
// when the file cannot be opened (the program then ends with exit code 2, before any window).
bool StartRequestedLog(Window1 &window, const QCommandLineParser &parser,
                       const CommonOptions &options, QString *message);
