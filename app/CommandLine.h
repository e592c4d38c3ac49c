#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

// The options every program of the product takes: --help, --version and --port PATH.
struct CommonOptions {
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Adds the serial device at <path> as a port of its "
                                           "own, searched first; may be given more than once."),
                            QStringLiteral("path")};
};

// Adds the common options to `parser`; the version shown is the product's.
void AddCommonOptions(QCommandLineParser &parser, const CommonOptions &options);
