#include "support/CoreSupport.h"

#include <csignal>
#include <sys/resource.h>

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QtTest>

void pumpEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void AddVersionReplyRows() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<VersionVerdict>("verdict");

    QTest::newRow("with OK") << QByteArray("HXT-2416 v4.72\r\nOK\r\n") << 0
                             << VersionVerdict::Generator;
    // The wait runs to its time limit; what arrived is the version all the same.
    QTest::newRow("without OK") << QByteArray("HXT-2416 v4.7b\r\n") << 0
                                << VersionVerdict::Generator;
    QTest::newRow("without OK, lower case")
        << QByteArray("hxt-2416 v4.7\r\n") << 0 << VersionVerdict::Generator;
    QTest::newRow("split over several arrivals")
        << QByteArray("HXT-2416 v4.72\r\nOK\r\n") << 3 << VersionVerdict::Generator;
    QTest::newRow("split, without OK")
        << QByteArray("HXT-2416 v4.7b\r\n") << 4 << VersionVerdict::Generator;
    QTest::newRow("firmware 4.6") << QByteArray("HXT-2416 v4.6a\r\nOK\r\n") << 0
                                  << VersionVerdict::Demo;
    QTest::newRow("firmware 4.6 without OK")
        << QByteArray("HXT-2416 v4.6a\r\n") << 0 << VersionVerdict::Demo;
    QTest::newRow("ER") << QByteArray("ER 02\r\n") << 0 << VersionVerdict::None;
    QTest::newRow("foreign device")
        << QByteArray("ACME-7 v4.7 ready\r\nOK\r\n") << 0 << VersionVerdict::None;
    QTest::newRow("model name after a stray line feed")
        << QByteArray("\nHXT-2416 v4.72\r\nOK\r\n") << 0 << VersionVerdict::None;
}

FileSizeLimit::FileSizeLimit(qint64 bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    savedSoft_ = qint64(limit.rlim_cur);
    limit.rlim_cur = rlim_t(bytes);
    active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    if (!active_ || ::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    limit.rlim_cur = rlim_t(savedSoft_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}
