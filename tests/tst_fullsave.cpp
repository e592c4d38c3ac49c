// Saving on a disk that refuses more bytes: the history file, the preferences file at quit and
// the traffic log's CSV keep their old file byte for byte and report the cause.
#include "app/HistoryListView.h"
#include "protocol/HistoryFileIO.h"
#include "session/TrafficLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const QString kPrefName = QStringLiteral("HXT-2416 Desktop.pref");

// A folder on which writing fails partway, in one of two ways:
// - "size limit": this process may not write a file past a few hundred bytes (RLIMIT_FSIZE), so
//   the write of the new file fails with EFBIG, as a disk would refuse it; works for any user;
// - "tmpfs": a 64 KiB tmpfs mounted by the test and filled up, so the write fails with ENOSPC
//   exactly as on a full disk; needs root.
class RefusingFolder {
public:
    enum Kind { SizeLimit, FullTmpfs };
    static constexpr qint64 kLimitBytes = 300;

    explicit RefusingFolder(Kind kind) : kind_(kind) {}
    ~RefusingFolder() {
        lift();
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }

    // Empty when ready; otherwise why the test cannot run here.
    QString prepare() {
        if (!dir_.isValid())
            return QStringLiteral("no temporary folder");
        if (kind_ == SizeLimit)
            return {};
        if (::geteuid() != 0)
            return QStringLiteral("mounting a tmpfs needs root");
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                    "size=64k,mode=0700") != 0)
            return QStringLiteral("cannot mount a tmpfs here: %1").arg(qt_error_string(errno));
        mounted_ = true;
        return {};
    }

    QString folder() const { return dir_.path(); }
    QString path(const QString &name) const { return dir_.filePath(name); }

    // From here on the folder takes no more bytes (the existing files stay readable).
    void refuse() {
        if (kind_ == FullTmpfs) {
            const int fd = ::open(QFile::encodeName(path(QStringLiteral("filler"))).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC, 0600);
            QVERIFY(fd >= 0);
            const QByteArray block(4096, 'f');
            while (::write(fd, block.constData(), size_t(block.size())) > 0) {
            }
            const int fillErrno = errno;
            ::close(fd);
            QCOMPARE(fillErrno, ENOSPC);
            return;
        }
        limit_ = std::make_unique<FileSizeLimit>(kLimitBytes);
        QVERIFY(limit_->active());
    }
    void lift() { limit_.reset(); }

    // Qt's words for the system's reason, or ours where Qt has none.
    QRegularExpression expectedCause() const {
        return QRegularExpression(kind_ == FullTmpfs
                                      ? QStringLiteral("No space left on (the )?device")
                                      : QStringLiteral("[Ff]ile (is )?too large"));
    }

    // The folder's entries besides the filler: no temporary file may be left behind.
    QStringList entries() const {
        QStringList names = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

private:
    Kind kind_;
    QTemporaryDir dir_;
    bool mounted_ = false;
    std::unique_ptr<FileSizeLimit> limit_;
};

QList<HistoryRow> sampleRows(int count) {
    QList<HistoryRow> rows;
    for (int i = 0; i < count; ++i)
        rows << (i % 2 ? HistoryRow(QStringLiteral("GrayField8b"), QString::number(i % 256))
                       : HistoryRow(QStringLiteral("ColorBars75")));
    return rows;
}

qint64 historyBytes(const QList<HistoryRow> &rows) {
    qint64 bytes = 0;
    for (const HistoryRow &row : rows)
        bytes += HistoryLine(row).size() + 1;
    return bytes;
}

ExchangeRecord logRecord(int i) {
    ExchangeRecord r;
    r.time = QDateTime(QDate(2026, 12, 12), QTime(13, 0)).addMSecs(i);
    r.port = QStringLiteral("ttyUSB0");
    r.word = QStringLiteral("CB75");
    r.reply = "OK\r\n";
    r.outcome = ExchangeOutcome::Ok;
    return r;
}

} // namespace

class FullSaveTest : public QObject {
    Q_OBJECT
private slots:
    void refusedSaveKeepsOldFileAndSaysWhy_data();
    void refusedSaveKeepsOldFileAndSaysWhy();
    void piecesArriveWhole();
};

void FullSaveTest::refusedSaveKeepsOldFileAndSaysWhy_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("rows");

    // Under 16 KiB the whole file sits in QSaveFile's buffer until commit(); over it the
    // writes reach the disk at once. Both must fail the same way.
    const struct {
        RefusingFolder::Kind kind;
        const char *name;
    } kinds[] = {{RefusingFolder::SizeLimit, "size limit"}, {RefusingFolder::FullTmpfs, "tmpfs"}};
    for (const auto &k : kinds) {
        for (const char *what : {"history file", "preferences at quit", "traffic log CSV"}) {
            QTest::addRow("%s, %s, small", k.name, what) << int(k.kind) << what << 40;
            QTest::addRow("%s, %s, large", k.name, what) << int(k.kind) << what << 3000;
        }
    }
}

void FullSaveTest::refusedSaveKeepsOldFileAndSaysWhy() {
    QFETCH(int, kind);
    QFETCH(QString, what);
    QFETCH(int, rows);

    RefusingFolder folder{RefusingFolder::Kind(kind)};
    const QString unusable = folder.prepare();
    if (!unusable.isEmpty())
        QSKIP(qPrintable(unusable));

    const bool prefs = what == QLatin1String("preferences at quit");
    const QString path =
        folder.path(prefs                                   ? kPrefName
                    : what == QLatin1String("history file") ? QStringLiteral("History.txt")
                                                            : QStringLiteral("Traffic Log.csv"));
    const QByteArray old = "ColorBars75,,,,\nGrayField%,50,,,\n";
    writeFile(path, old);
    const QList<HistoryRow> newRows = sampleRows(rows);
    QVERIFY(historyBytes(newRows) > qint64(RefusingFolder::kLimitBytes));

    QString shown; // what the user is told
    if (what == QLatin1String("traffic log CSV")) {
        TrafficLogModel log;
        for (int i = 0; i < rows; ++i)
            log.append(logRecord(i));
        QList<int> all;
        for (int i = 0; i < rows; ++i)
            all << i;
        folder.refuse();
        QString error;
        const bool saved = SaveTrafficLogCsv(log, all, path, &error);
        folder.lift();
        QVERIFY(!saved);
        shown = error;
    } else {
        Rig rig({}, {}, prefs ? folder.folder() : QString());
        rig.open();
        AppendHistoryRows(rig.window->User_LB, newRows);
        rig.dialogs->messages.clear();
        folder.refuse();
        if (prefs) {
            rig.window->close();
        } else {
            rig.dialogs->savePaths << path;
            rig.window->Save_History_Action();
        }
        folder.lift();
        QCOMPARE(rig.dialogs->messages.size(), 1);
        shown = rig.dialogs->messages.first();
        QVERIFY2(shown.contains(QDir::toNativeSeparators(path)), qPrintable(shown));
    }

    QCOMPARE(readAll(path), old);
    QVERIFY2(shown.contains(folder.expectedCause()), qPrintable(shown));
    QCOMPARE(folder.entries(), QStringList{QFileInfo(path).fileName()});
}

void FullSaveTest::piecesArriveWhole() {
    // The pieces are written in order, and an empty first piece makes an empty file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QList<QByteArray> pieces = {"one\n", QByteArray(40000, 'x'), "three\n"};
    QCOMPARE(
        SaveFileWhole(path, [&]() { return pieces.isEmpty() ? QByteArray() : pieces.takeFirst(); }),
        QString());
    QCOMPARE(readAll(path), "one\n" + QByteArray(40000, 'x') + "three\n");
    QCOMPARE(SaveFileWhole(path, [] { return QByteArray(); }), QString());
    QCOMPARE(readAll(path), QByteArray());
}

QTEST_MAIN(FullSaveTest)
#include "tst_fullsave.moc"
