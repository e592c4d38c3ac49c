#include "support/PtySupport.h"

#include "platform/SerialPort.h"
#include "sim/PtyGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QtEndian>

void scriptVersion(PtyGenerator &pty, const QByteArray &reply, int pieceSize) {
    pty.hxt().pieceSize = pieceSize;
    pty.hxt().pieceGapMs = pieceSize > 0 ? 20 : 0;
    pty.hxt().scriptedReply = [reply](const QString &word) -> std::optional<QByteArray> {
        if (word == QLatin1String("ver?"))
            return reply;
        return std::nullopt;
    };
}

QByteArray framed(const QByteArray &body) {
    QByteArray prefix(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), prefix.data());
    return prefix + body;
}

SerialLockFile::SerialLockFile(const QString &devicePath) {
    // "/dev/pts/3" is locked as "LCK..pts_3".
    QString name = devicePath.startsWith(QLatin1String("/dev/")) ? devicePath.mid(5) : devicePath;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder = SerialLockFolders().constFirst();
    const QString path = QDir(folder).filePath(QStringLiteral("LCK..") + name);
    if (QFileInfo(folder).isWritable() && !QFile::exists(path))
        path_ = path;
}

SerialLockFile::~SerialLockFile() {
    remove();
}

bool SerialLockFile::write(const QByteArray &contents) {
    if (path_.isEmpty())
        return false;
    QFile f(path_);
    written_ = true;
    return f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size();
}

void SerialLockFile::remove() {
    if (written_)
        QFile::remove(path_);
    written_ = false;
}

QByteArray SerialLockFile::ownContents() {
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QStringLiteral("%1\n%2\n%3\n")
        .arg(QCoreApplication::applicationPid())
        .arg(self, QSysInfo::machineHostName())
        .toUtf8();
}
