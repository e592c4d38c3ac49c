#pragma once

// Child processes of a suite. Running the command-line tool as a user runs it, from a test whose
// own event loop must keep turning meanwhile (a generator behind a pseudo-terminal lives in the
// test process).
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

class QTemporaryDir;

struct ToolResult {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
    bool finished = false;
};

// The environment with no window system at all: the tool must not need one.
QProcessEnvironment HeadlessEnvironment();

// Runs `program` headless and returns when it ends or after `guardMs` (then it is killed and
// `finished` stays false). `started` runs once the process is up.
ToolResult RunToolProcess(const QString &program, const QStringList &arguments,
                          const std::function<void(QProcess &)> &started = {}, int guardMs = 60000);

// The process has ended: gone, or a zombie waiting for whoever inherited it.
bool ProcessGone(qint64 pid);
// No process of the group is left (a zombie has ended; only its parent has not looked yet).
bool GroupGone(qint64 group);

// Writes `bytes` to `name` in `dir` and returns its path.
QString WriteTestFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);
