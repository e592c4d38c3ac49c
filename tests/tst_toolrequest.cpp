// The command line of hxt2416: what each argument list comes to before anything is sent.
#include "app/MenuBar1.h"
#include "protocol/CommandWords.h"
#include "protocol/ReplayPlan.h"
#include "tool/ToolNames.h"
#include "tool/ToolRequest.h"
#include "tool/ToolRun.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

// Registers PortIdentity with Qt's meta-type system so that portLines_data can use it as a column
// type and portLines can QFETCH it.
Q_DECLARE_METATYPE(PortIdentity)

namespace {

// Splits on single spaces and drops empty pieces, so "a  b" gives {"a", "b"} and "" gives an empty
// list. Rows use it to write argument and word lists briefly. A caption with a space in it, such
// as "75% COLORBARS", cannot be written this way, so those rows build their QStringList by hand.
QStringList split(const QString &words) {
    return words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Captions of a menu item array in index order, as the window's menu bar shows them.
QStringList menuCaptions(const MenuBar1 &bar, const QString &array) {
    // The item count is not known in advance, so indexes are asked for one after another until
    // item() returns null. The first null ends the list, so a missing index in the middle would
    // cut the captions short.
    QStringList captions;
    for (int i = 0;; ++i) {
        QAction *item = bar.item(array, i);
        if (!item)
            break;
        captions << item->text();
    }
    return captions;
}

// What a document says of each exit status, its markup removed and its lines joined.
using ExitTexts = QMap<int, QString>;

// Removes Markdown code marks, joins every run of whitespace (line breaks included) into one space
// and lowers the case. For example, "`3`  Timed\nout" becomes "3 timed out". Both the documents
// and the program's own meanings pass through it, so they are compared without regard to case,
// wrapping or markup.
QString plain(QString text) {
    text.remove(QLatin1Char('`'));
    return text.simplified().toLower();
}

// README.md: the "| code | meaning |" rows of the table after "Exit codes:".
ExitTexts readmeExitCodes(const QString &text) {
    ExitTexts out;
    // A newline on both sides makes "Exit codes:" match only as a whole line. If it is not found,
    // the map comes back empty and the later key comparison fails.
    const int start = text.indexOf(QLatin1String("\nExit codes:\n"));
    if (start < 0)
        return out;
    // A line "| 3 | Timed out |" captures "3" and "Timed out". The lazy text group leaves out the
    // spaces before the closing bar. The header and "|---|" separator rows have no digits in the
    // first cell, so they set inTable without adding an entry.
    const QRegularExpression row(QStringLiteral("^\\| *(\\d+) *\\| *(.*?) *\\| *$"));
    bool inTable = false;
    // mid(start + 1) begins at the "Exit codes:" line itself, and the outer mid(1) drops that
    // line.
    for (const QString &line : text.mid(start + 1).split(QLatin1Char('\n')).mid(1)) {
        // The table is the first run of lines that begin with '|'. Blank lines or prose before it
        // are passed over while inTable is false.
        if (line.startsWith(QLatin1Char('|'))) {
            inTable = true;
            const QRegularExpressionMatch m = row.match(line);
            if (m.hasMatch())
                out.insert(m.captured(1).toInt(), plain(m.captured(2)));
        } else if (inTable) {
            // The first line after the table that does not begin with '|' ends the scan, so any
            // later table in the README is not read.
            break;
        }
    }
    return out;
}

// One line of roff as it reads: font macros' arguments joined, escapes undone.
QString roffLine(const QString &line) {
    // A plain text line only has its escapes undone. A macro line is rebuilt from its arguments,
    // and each argument wholly wrapped in quotes loses them.
    QString text = line;
    if (line.startsWith(QLatin1Char('.'))) {
        const QString macro = line.section(QLatin1Char(' '), 0, 0);
        QStringList args =
            line.section(QLatin1Char(' '), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString &a : args)
            if (a.size() > 1 && a.startsWith(QLatin1Char('"')) && a.endsWith(QLatin1Char('"')))
                a = a.mid(1, a.size() - 2);
        // .BR, .RB and their kin alternate fonts without a space between their arguments.
        text = args.join(macro.size() == 3 ? QString() : QStringLiteral(" "));
    }
    // The C++ literal yields the pattern \\f[BIRP], which matches a literal backslash followed by
    // f and a font letter. So "\fB--from\fR" loses both font changes.
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    // roff writes a hyphen as "\-". For example, "\-\-from" reads "--from" once both are replaced.
    text.replace(QLatin1String("\\-"), QLatin1String("-"));
    return text;
}

// The manual page: the ".TP" entries of the EXIT STATUS section, each ".B code" then its text.
ExitTexts manExitCodes(const QString &text) {
    ExitTexts out;
    // The section runs from the ".SH EXIT STATUS" line up to the next ".SH", which the loop stops
    // at.
    const int start = text.indexOf(QLatin1String("\n.SH EXIT STATUS\n"));
    if (start < 0)
        return out;
    int code = -1;
    QStringList words;
    // Stores the entry read so far, but only if a code was found, then resets both the code and
    // the words. The first ".TP" therefore calls it with nothing pending and adds nothing. A later
    // duplicate code overwrites the earlier text in the map.
    const auto finish = [&] {
        if (code >= 0)
            out.insert(code, plain(words.join(QLatin1Char(' '))));
        code = -1;
        words.clear();
    };
    for (const QString &line : text.mid(start + 1).split(QLatin1Char('\n')).mid(1)) {
        if (line.startsWith(QLatin1String(".SH")))
            break;
        // Each ".TP" closes the entry before it and opens the next one.
        if (line == QLatin1String(".TP")) {
            finish();
            continue;
        }
        // Only the first ".B" line of an entry is taken as its code. Once the code is known,
        // further ".B" lines are read as bold words of the description.
        if (code < 0 && line.startsWith(QLatin1String(".B "))) {
            bool ok = false;
            // toInt(&ok) rejects a word such as "2a". The code then stays -1, and the entry's text
            // is dropped by finish().
            code = line.mid(3).trimmed().toInt(&ok);
            if (!ok)
                code = -1;
            continue;
        }
        words << roffLine(line);
    }
    // The last entry has no ".TP" after it, so it is stored here once the loop ends.
    finish();
    return out;
}

} // namespace

// Qt Test runs each private slot; a slot with a matching _data slot runs once per row that the
// _data slot adds, and reads that row's columns by name.
class ToolRequestTest : public QObject {
    Q_OBJECT
private slots:
    void wordsFromNames_data();
    void wordsFromNames();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void linkCommands_data();
    void linkCommands();
    void clampedLevelsWarn_data();
    void clampedLevelsWarn();
    void optionsAreRead_data();
    void optionsAreRead();
    void nearestNames_data();
    void nearestNames();
    void captionsMatchTheMenus_data();
    void captionsMatchTheMenus();
    void everySettingCaptionSendsItsMenuWord();
    void replayFileIsCheckedWhole_data();
    void replayFileIsCheckedWhole();
    void portBySerialNumber_data();
    void portBySerialNumber();
    void portLines_data();
    void portLines();
    void listedNamesAreAccepted_data();
    void listedNamesAreAccepted();
    void exitCodesAgreeWithTheDocuments_data();
    void exitCodesAgreeWithTheDocuments();
    void helpListsEveryExitCode();
};

// Each row gives an argument list and the exact words ParseToolArguments puts in request.words, in
// order.
void ToolRequestTest::wordsFromNames_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("pattern by history name") << split("pattern ColorBars75") << split("CB75");
    QTest::newRow("pattern by caption, any case")
        << QStringList{"pattern", "75% COLORBARS"} << split("CB75");
    QTest::newRow("gray-scale range word first")
        << split("pattern GSLWindow5") << split("LowGS GS50");
    // A 59.94 format is preceded by the rate word "HDFR59.94". The item word is matched regardless
    // of case, as "sF" going out as "sf" shows.
    QTest::newRow("format 59.94 goes out as the nominal word")
        << split("format 1080p23.98sF") << split("HDFR59.94 1080p24sf");
    QTest::newRow("format 60") << split("format 720p60") << split("HDFR60.00 720p60");
    // A 50 Hz format goes out as its item word alone, and so does a 3D frame-packing 50 Hz item in
    // the next row.
    QTest::newRow("format 50 has no rate word") << split("format 576i") << split("576i");
    QTest::newRow("3D frame packing, 50 Hz item")
        << split("format 720p50 --3d fp") << split("720p50");
    // In 3D, the item word names the nominal rate ("1080i60SSH"), while the rate word that comes
    // first carries 59.94. The packing name is read regardless of case ("TB", "ssh").
    QTest::newRow("3D side-by-side 59.94")
        << split("format 1080i59.94 --3d ssh") << split("HDFR59.94 1080i60SSH");
    QTest::newRow("3D top-and-bottom 60")
        << split("format 1080p24 --3d TB") << split("HDFR60.00 1080p24TB");
    QTest::newRow("4:2:2 output carries its depth")
        << QStringList{"output", "YCbCr 4:2:2 10-bit"} << split("YCC422B10 YCbCr422");
    QTest::newRow("RGB output") << split("output rgb-pc") << split("RGBPC");
    QTest::newRow("deep colour by depth") << split("deepcolor 12") << split("DeepColor12");
    QTest::newRow("deep colour by caption")
        << QStringList{"deepcolor", "Off (8-bit/24-bit)"} << split("DeepColor8");
    QTest::newRow("channels by RGB caption") << QStringList{"channels", "GR only"} << split("ChGR");
    QTest::newRow("gray to colour") << split("gray2color magenta") << split("Gray2Magenta");
    QTest::newRow("window size without percent sign") << split("wsize 10.8") << split("WSize10.8");
    QTest::newRow("checkerboard size") << split("cbsize 9x9") << split("CBSize9");
    QTest::newRow("gray-scale PLUGE") << split("gspluge off") << split("GSPLUGEOff");
    QTest::newRow("range") << split("range full") << split("RangeFull");
    // Without --scale, a level is a percentage and goes out unscaled after "UvalWindow".
    QTest::newRow("user window, percent by default")
        << split("user window 50") << split("NormalGS UvalWindow 50 GSUser");
    // With --scale 8, an 8-bit level is sent as 10-bit: 50 × 4 = 200.
    QTest::newRow("user window, 8-bit goes out times four")
        << split("user window 50 --scale 8") << split("NormalGS UWindow10 200 GSUser");
    QTest::newRow("level rounded half away from zero")
        << split("user field 20.5 --scale 10") << split("UField10 21 GFUser");
    // 2000 is above the top of the standard 10-bit range, so it is sent as 1019. With --range full
    // in the next row, it reaches 1023.
    QTest::newRow("level clamped to the standard range")
        << split("user field 2000 --scale 10") << split("UField10 1019 GFUser");
    QTest::newRow("full range keeps the top code")
        << split("user field 2000 --scale 10 --range full") << split("UField10 1023 GFUser");
    // The clamping happens at the given scale, before the multiplication. 300 in 8-bit clamps to
    // 254, and 254 × 4 = 1016. The other two levels are 50 × 4 = 200 and 60 × 4 = 240.
    QTest::newRow("colour window, three levels")
        << split("user colorwindow 50 60 300 --scale 8")
        << split("UColorR10 200 UColorG10 240 UColorB10 1016 UColorWin");
    QTest::newRow("inverse checkerboard")
        << split("user invchecker 30") << split("UvalChkrBd 30 UInvChkerBd");
    QTest::newRow("border") << split("user border 30 --scale 8") << split("UWBorder10 120 GSUser");
    QTest::newRow("send keeps words as typed")
        << split("send ver? id? CB75") << split("ver? id? CB75");
}

void ToolRequestTest::wordsFromNames() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, words);
    const ToolParse parsed = ParseToolArguments(arguments);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QCOMPARE(parsed.request.words, words);
}

// Each row must be refused at parse time, and the message column need only appear somewhere in the
// error text. An empty message, as in the "resolve bad port" row, is found in any string, so that
// row checks only the refusal.
void ToolRequestTest::refusedBeforeSending_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message"); // a part of the error text

    QTest::newRow("no sub-command") << QStringList{"--virtual"} << "no sub-command";
    QTest::newRow("unknown sub-command") << split("patern CB75") << "nearest: pattern";
    // A name that is not found lists the three nearest names from the catalogue, closest first,
    // each in quotes.
    QTest::newRow("unknown pattern lists three nearest")
        << split("pattern Colrbars75")
        << "nearest: \"ColorBars75\", \"ColorBars100\", \"SplitColorBars75\"";
    QTest::newRow("caption in several groups")
        << QStringList{"pattern", "User-Value Window"} << "more than one group";
    QTest::newRow("unknown format") << split("format 1080p61") << "unknown format \"1080p61\"";
    QTest::newRow("3D caption in the 2D menus")
        << split("format 720p50 --3d xx") << "unknown 3D packing";
    QTest::newRow("2D caption not in the 3D menu")
        << split("format 480p --3d fp") << "unknown format \"480p\" in 3D fp";
    QTest::newRow("unknown output") << split("output RGB") << "unknown output";
    // The short forms --help shows are listed too, not only the menu captions.
    QTest::newRow("unknown deep colour lists its depths")
        << split("deepcolor 9")
        << "one of: off, 8, 10, 12 or a menu caption: \"Off (8-bit/24-bit)\", \"10-bit/30-bit\"";
    QTest::newRow("unknown window size lists its percentages")
        << split("wsize 11") << "one of: 5, 7.5, 10, 10.8, 12.5, 15, 17.5, 20 or a menu caption";
    QTest::newRow("a setting without short forms lists its captions")
        << split("gray2color Purple") << "one of: \"Off\", \"Green\"";
    QTest::newRow("level not a number") << split("user window 5O") << "\"5O\" is not a number";
    QTest::newRow("level with trailing text") << split("user window 50abc") << "not a number";
    QTest::newRow("negative level") << split("user window -5") << "levels are not negative: \"-5\"";
    QTest::newRow("negative fraction")
        << split("user colorfield 10 -.5 20") << "levels are not negative: \"-.5\"";
    QTest::newRow("negative level after an option")
        << split("user field --scale 8 -12") << "levels are not negative: \"-12\"";
    // A word starting with '-' that is not a user level is left to the option parser, which calls
    // it an unknown option. The "not negative" message belongs to user levels only.
    QTest::newRow("negative-looking word elsewhere keeps the parser's words")
        << split("send -5") << "Unknown option";
    QTest::newRow("infinite level") << split("user window inf") << "not a number";
    QTest::newRow("colour needs three levels")
        << split("user colorfield 10 20") << "takes three levels";
    QTest::newRow("gray takes one level") << split("user field 10 20") << "takes one level";
    QTest::newRow("unknown user kind") << split("user circle 10") << "unknown user pattern";
    QTest::newRow("bad scale") << split("user window 10 --scale 12") << "--scale takes";
    QTest::newRow("bad range") << split("user window 10 --range wide") << "--range takes";
    QTest::newRow("option of another sub-command")
        << split("pattern CB75 --from 3") << "--from belongs to \"replay\"";
    QTest::newRow("--3d outside format") << split("pattern CB75 --3d fp") << "--3d belongs";
    QTest::newRow("unknown option") << split("pattern CB75 --colour") << "colour";
    QTest::newRow("word with a line end") << QStringList{"send", "CB75\rRGBPC"} << "cannot be sent";
    QTest::newRow("word with an escape") << QStringList{"send", "a\x1b"} << "cannot be sent";
    // A 65-character word is refused, just like words holding control characters.
    QTest::newRow("word too long")
        << QStringList{"send", QString(65, QLatin1Char('x'))} << "cannot be sent";
    QTest::newRow("timeout not a number") << split("--timeout 1s send ver?") << "--timeout";
    QTest::newRow("timeout zero") << split("--timeout 0 send ver?") << "--timeout";
    QTest::newRow("baud not a number") << split("--baud fast send ver?") << "--baud";
    // "--from 0" is refused, since replay rows are reported counting from 1.
    QTest::newRow("from zero") << split("replay h.txt --from 0") << "--from";
    QTest::newRow("pause negative") << split("replay h.txt --pause -5") << "--pause";
    QTest::newRow("serial without number") << split("--port serial: send ver?") << "serial";
    // 99999 cannot be a TCP port number. The empty message checks only that the request is
    // refused.
    QTest::newRow("resolve bad port") << split("resolve 127.0.0.1:99999") << "";
    QTest::newRow("argyll bad port") << split("argyll :0") << "not a port";
    QTest::newRow("argyll two addresses") << split("argyll a b") << "usage: hxt2416 argyll";
    QTest::newRow("levels unknown")
        << split("argyll --levels tv") << "--levels takes full or video";
    QTest::newRow("levels for another command")
        << split("send ver? --levels full") << "--levels belongs to \"resolve\" and \"argyll\"";
    QTest::newRow("window not a generator size")
        << split("argyll --window 9") << "one of the generator's window sizes (5, 7.5, 10";
    QTest::newRow("window not a number") << split("argyll --window big") << "not \"big\"";
    QTest::newRow("window for resolve: its patches bring their own")
        << split("resolve --window 10") << "--window belongs to \"argyll\"";
    QTest::newRow("range for the link, wrong word")
        << split("argyll --range wide") << "--range takes standard or full";
    QTest::newRow("range for another command")
        << split("pattern CB75 --range full") << "--range belongs to";
    QTest::newRow("until-closed for another command")
        << split("replay h.txt --until-closed")
        << "--until-closed belongs to \"resolve\" and \"argyll\"";
}

void ToolRequestTest::refusedBeforeSending() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const ToolParse parsed = ParseToolArguments(arguments);
    QVERIFY(!parsed.ok());
    QVERIFY2(parsed.error.contains(message), qPrintable(parsed.error));
}

// Each row gives a link sub-command and what the request holds: host, port, 8-bit levels, window
// percent (0 means a full field), the range if one was given, whether --levels was given, and
// whether --until-closed was given.
void ToolRequestTest::linkCommands_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("command"); // the sub-command
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("levels");
    QTest::addColumn<double>("window");
    QTest::addColumn<QString>("range"); // empty: not known
    QTest::addColumn<bool>("chosen");   // --levels given
    QTest::addColumn<bool>("untilClosed");
    const QString resolve = QStringLiteral("resolve"), argyll = QStringLiteral("argyll");
    QTest::newRow("argyll defaults: full levels, a field")
        << split("argyll") << argyll << "127.0.0.1" << 8080 << "full" << 0.0 << "" << false
        << false;
    // An address that names a host uses its own port; ":9000" keeps the default host and changes
    // only the port.
    QTest::newRow("argyll elsewhere, video, a window")
        << split("argyll 10.0.0.5:8081 --levels video --window 10.8") << argyll << "10.0.0.5"
        << 8081 << "video" << 10.8 << "" << true << false;
    // A trailing percent sign on --window is accepted, so "7.5%" reads as 7.5.
    QTest::newRow("argyll window with a percent sign")
        << split("argyll --window 7.5% --range full") << argyll << "127.0.0.1" << 8080 << "full"
        << 7.5 << "full" << false << false;
    QTest::newRow("argyll port only") << split("argyll :9000") << argyll << "127.0.0.1" << 9000
                                      << "full" << 0.0 << "" << false << false;
    QTest::newRow("argyll in the Standard range: video levels (-E)")
        << split("argyll --range standard --until-closed") << argyll << "127.0.0.1" << 8080
        << "video" << 0.0 << "standard" << false << true;
    QTest::newRow("argyll, full levels chosen in the Standard range")
        << split("argyll --range standard --levels full") << argyll << "127.0.0.1" << 8080 << "full"
        << 0.0 << "standard" << true << false;
    QTest::newRow("resolve defaults: video levels as always")
        << split("resolve") << resolve << "127.0.0.1" << 20002 << "video" << 0.0 << "" << false
        << false;
    QTest::newRow("resolve keeps video levels in the Full range")
        << split("resolve --range full --until-closed") << resolve << "127.0.0.1" << 20002
        << "video" << 0.0 << "full" << false << true;
    // The brackets around an IPv6 host are dropped, and the --levels word is read regardless of
    // case.
    QTest::newRow("resolve with full levels and the range")
        << split("resolve [::1] --levels FULL --range standard") << resolve << "::1" << 20002
        << "full" << 0.0 << "standard" << true << false;
}

void ToolRequestTest::linkCommands() {
    QFETCH(QStringList, arguments);
    const ToolParse parsed = ParseToolArguments(arguments);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    const ToolRequest &r = parsed.request;
    QVERIFY(r.command == ToolCommand::Run && r.subCommand);
    QTEST(r.subCommand->name, "command");
    QTEST(r.address.host, "host");
    QTEST(int(r.address.port), "port");
    QTEST(EightBitLevelsName(r.levels), "levels");
    QTEST(r.windowPercent, "window");
    QTEST(r.levelsChosen, "chosen");
    QTEST(r.untilClosed, "untilClosed");
    QFETCH(QString, range);
    // An empty range column stands for "no --range given", which must leave rangeKnown false.
    // Otherwise the range read must match the column.
    QCOMPARE(r.rangeKnown, !range.isEmpty());
    if (r.rangeKnown)
        QCOMPARE(r.range == HdmiRange::Full ? QStringLiteral("full") : QStringLiteral("standard"),
                 range);
}

// Each clamped level adds one warning that names the limits of its scale and range: 0..109 for
// percent, 4..1019 for 10-bit standard, and 1..254 for 8-bit standard. Warnings follow the order
// of the levels, and levels within limits add none.
void ToolRequestTest::clampedLevelsWarn_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("percent over 109")
        << split("user window 150")
        << QStringList{"the level 150 is outside 0..109 and goes out as 109"};
    QTest::newRow("10-bit below the standard floor")
        << split("user field 2 --scale 10")
        << QStringList{"the level 2 is outside 4..1019 and goes out as 4"};
    QTest::newRow("8-bit top code in the standard range")
        << split("user colorwindow 50 255 0 --scale 8")
        << QStringList{"the level 255 is outside 1..254 and goes out as 254",
                       "the level 0 is outside 1..254 and goes out as 1"};
    QTest::newRow("full range keeps the top code")
        << split("user field 1023 --scale 10 --range full") << QStringList{};
    // 12.4 rounds to 12, which lies inside 0..109. Rounding alone therefore gives no warning.
    QTest::newRow("rounding is not clamping") << split("user window 12.4") << QStringList{};
    QTest::newRow("at the limit") << split("user window 109") << QStringList{};
    QTest::newRow("not a level at all") << split("pattern ColorBars75") << QStringList{};
}

// A level the range clamps still goes out, but the user is told what went out instead.
void ToolRequestTest::clampedLevelsWarn() {
    QFETCH(QStringList, arguments);
    const ToolParse parsed = ParseToolArguments(arguments);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QTEST(parsed.request.warnings, "warnings");
}

void ToolRequestTest::optionsAreRead_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("json");

    // With no options, the port is empty, the rate 115200 baud, the timeout 1000 ms, and the
    // output is plain text.
    QTest::newRow("defaults") << split("send ver?") << QString() << 115200 << 1000 << false;
    QTest::newRow("device path and rate") << split("--port /dev/pts/7 --baud 9600 send ver?")
                                          << "/dev/pts/7" << 9600 << 1000 << false;
    // Options are read after the sub-command and its words as well as before them.
    QTest::newRow("options after the sub-command")
        << split("send ver? --timeout 250 --json --port serial:A10K") << "serial:A10K" << 115200
        << 250 << true;
}

void ToolRequestTest::optionsAreRead() {
    QFETCH(QStringList, arguments);
    const ToolParse parsed = ParseToolArguments(arguments);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QTEST(parsed.request.port, "port");
    QTEST(int(parsed.request.baud), "baud");
    QTEST(parsed.request.timeoutMs, "timeoutMs");
    QTEST(parsed.request.json, "json");
}

// NearestNames returns at most three candidates, closest first, and compares without regard to
// case.
void ToolRequestTest::nearestNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QStringList>("nearest");

    const QStringList names = split("alpha beta gamma delta epsilon");
    QTest::newRow("closest first") << "gama" << names << split("gamma beta alpha");
    QTest::newRow("case ignored") << "DELTA" << names << split("delta beta alpha");
    // With fewer candidates than three, all of them come back.
    QTest::newRow("fewer candidates than asked") << "x" << split("a b") << split("a b");
    // "AB" and "ab" count as one name, and the spelling that comes first in the candidate list is
    // kept.
    QTest::newRow("duplicates by case count once") << "ab" << split("AB ab abc") << split("AB abc");
}

void ToolRequestTest::nearestNames() {
    QFETCH(QString, name);
    QFETCH(QStringList, candidates);
    QTEST(NearestNames(name, candidates), "nearest");
}

// Each row pairs a MenuBar1 item array with the caption list the tool uses for the same menu.
void ToolRequestTest::captionsMatchTheMenus_data() {
    QTest::addColumn<QString>("array");
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("F5994") << "F5994" << FormatCaptions(FormatMenu::F5994);
    QTest::newRow("F60") << "F60" << FormatCaptions(FormatMenu::F60);
    QTest::newRow("F50") << "F50" << FormatCaptions(FormatMenu::F50);
    QTest::newRow("F3DFP") << "F3DFP" << FormatCaptions(FormatMenu::F3DFP);
    QTest::newRow("F3DSSH") << "F3DSSH" << FormatCaptions(FormatMenu::F3DSSH);
    QTest::newRow("F3DTB") << "F3DTB" << FormatCaptions(FormatMenu::F3DTB);
    QTest::newRow("Output") << "Output" << SettingCaptions("output");
    QTest::newRow("DeepColor") << "DeepColor" << SettingCaptions("deepcolor");
    QTest::newRow("Channels") << "Channels" << SettingCaptions("channels");
    QTest::newRow("Gray2Color") << "Gray2Color" << SettingCaptions("gray2color");
    QTest::newRow("WSize") << "WSize" << SettingCaptions("wsize");
    QTest::newRow("CBSize") << "CBSize" << SettingCaptions("cbsize");
    QTest::newRow("GS_PLUGE") << "GS_PLUGE" << SettingCaptions("gspluge");
}

// The tool takes the captions the window shows; a caption changed in one place only would
// make a name the user sees in the menu unknown to the tool.
void ToolRequestTest::captionsMatchTheMenus() {
    QFETCH(QString, array);
    QFETCH(QStringList, captions);
    MenuBar1 bar;
    QCOMPARE(menuCaptions(bar, array), captions);
}

// Each caption of a setting selects the item of the same position, whose word the protocol
// table gives.
void ToolRequestTest::everySettingCaptionSendsItsMenuWord() {
    // Each caption of these settings stands for exactly one word: the i-th caption must select the
    // i-th word of its menu in the protocol table.
    const struct {
        const char *setting;
        OptionMenu menu;
    } single[] = {{"deepcolor", OptionMenu::DeepColor},   {"channels", OptionMenu::Channels},
                  {"gray2color", OptionMenu::Gray2Color}, {"wsize", OptionMenu::WSize},
                  {"cbsize", OptionMenu::CBSize},         {"gspluge", OptionMenu::GSPluge}};
    for (const auto &s : single) {
        const QStringList captions = SettingCaptions(QLatin1String(s.setting));
        // An empty caption list would let the inner loop check nothing, so the test fails instead.
        QVERIFY(!captions.isEmpty());
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(FindSetting(QLatin1String(s.setting), captions.at(i)).words,
                     QStringList{OptionWord(s.menu, i)});
    }
    // Output is checked on its own because one output caption can stand for several words; for
    // example, "YCbCr 4:2:2 10-bit" gives a depth word and a format word.
    const QStringList outputs = SettingCaptions(QStringLiteral("output"));
    for (int i = 0; i < outputs.size(); ++i)
        QCOMPARE(FindSetting(QStringLiteral("output"), outputs.at(i)).words, OutputWords(i));
}

// Each row gives a file's bytes, the problems expected from LoadReplay (each as a prefix of the
// message, with FILE for the path) and the words of the first step.
void ToolRequestTest::replayFileIsCheckedWhole_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("problems"); // with FILE for the path
    QTest::addColumn<QStringList>("firstWords");

    // CRLF line ends are accepted. Both problem-free rows have "GrayWindow8b,50" as their second
    // row, and the test checks that it plans 8-bit 50 as 200.
    QTest::newRow("sound file") << QByteArray("ColorBars75,,,,\r\nGrayWindow8b,50,,,\n")
                                << QStringList{} << split("CB75");
    QTest::newRow("escape in a level cell")
        << QByteArray("ColorBars75,,,,\nGrayField%,5\x1b"
                      "0,,,\n")
        << QStringList{"FILE:2: its gray level \"5\\x1b0\" is not a whole number"} << split("CB75");
    QTest::newRow("a word in a level cell")
        << QByteArray("ColorBars75,,,,\nGrayWindow%,RangeFull,,,\n")
        << QStringList{"FILE:2: its gray level \"RangeFull\" is not a whole number from 0 to 109"}
        << split("CB75");
    // A blank line is an empty row, as in the window; levels without a key are not.
    QTest::newRow("unknown key, blank line, levels without a key")
        << QByteArray("NoSuchPattern,,,,\n\n,50,,,\nColorBars100,,,,\n")
        << QStringList{"FILE:1: \"NoSuchPattern\" names no pattern",
                       "FILE:3: the row has no pattern key"}
        << QStringList{};
    QTest::newRow("trailing blank lines")
        << QByteArray("ColorBars75,,,,\nGrayWindow8b,50,,,\n\n\r\n,,,,\n") << QStringList{}
        << split("CB75");
    QTest::newRow("only blank lines")
        << QByteArray("\n\n") << QStringList{"FILE: the file holds no rows"} << QStringList{};
    // A control character in a key is shown as \x1b in the message, rather than being written out
    // raw.
    QTest::newRow("unknown key with an escape is shown escaped")
        << QByteArray("\x1b[2JBogus,,,,\n")
        << QStringList{"FILE:1: \"\\x1b[2JBogus\" names no pattern"} << QStringList{};
    QTest::newRow("empty file") << QByteArray() << QStringList{"FILE: the file holds no rows"}
                                << QStringList{};
}

void ToolRequestTest::replayFileIsCheckedWhole() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, problems);
    QFETCH(QStringList, firstWords);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History.txt"));
    // The bytes are written through QFile without conversion, so CR and escape bytes reach the
    // loader just as the row gives them.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();

    ToolParse parsed = ParseToolArguments({QStringLiteral("replay"), path});
    // The file is not read while the arguments are parsed, so even a file with problems must parse
    // cleanly. LoadReplay then reads the file and fills request.steps.
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    const QStringList found = LoadReplay(parsed.request);
    QCOMPARE(found.size(), problems.size());
    for (int i = 0; i < problems.size(); ++i) {
        const QString expected = QString(problems.at(i)).replace(QLatin1String("FILE"), path);
        // startsWith lets each message carry more text after the expected prefix, such as the list
        // of accepted names.
        QVERIFY2(found.at(i).startsWith(expected), qPrintable(found.at(i)));
    }
    if (!firstWords.isEmpty())
        QCOMPARE(parsed.request.steps.value(0).plan.words, firstWords);
    if (problems.isEmpty())
        QCOMPARE(parsed.request.steps.value(1).plan.words, split("NormalGS UWindow10 200 GSUser"));
}

// Each row gives a serial number, the port expected for it (empty when none) and a part of the
// reason (empty when no reason is expected).
void ToolRequestTest::portBySerialNumber_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("why");

    QTest::newRow("one match") << "A10K3"
                               << "ttyUSB1"
                               << "";
    // The match is exact and case-sensitive: "a10k" is neither the whole of "A10K3" nor its case.
    QTest::newRow("exact, not a prefix or another case") << "a10k"
                                                         << ""
                                                         << "no port has";
    // A serial number held by two ports selects neither of them. The reason gives the count and
    // names the ports in list order.
    QTest::newRow("two adapters share it") << "0001"
                                           << ""
                                           << "2 ports have the serial number \"0001\": "
                                              "ttyUSB0, ttyACM0";
    // An empty serial number does not match ttyS0, even though that port's serial number is empty
    // too.
    QTest::newRow("ports without a number never match") << ""
                                                        << ""
                                                        << "no port has";
}

void ToolRequestTest::portBySerialNumber() {
    QFETCH(QString, serial);
    QFETCH(QString, port);
    QFETCH(QString, why);
    // Each entry gives the name, location, description, serial number, USB vendor id and USB
    // product id. The two "0001" entries set up the duplicate case.
    const QList<PortIdentity> ports = {
        {"ttyUSB0", "/dev/ttyUSB0", "FT232R USB UART", "0001", 0x0403, 0x6001},
        {"ttyUSB1", "/dev/ttyUSB1", "FT232R USB UART", "A10K3", 0x0403, 0x6001},
        {"ttyS0", "/dev/ttyS0", "", "", 0, 0},
        {"ttyACM0", "/dev/ttyACM0", "CDC", "0001", 0x2341, 0x0043},
    };
    QString reason;
    QCOMPARE(PortWithSerialNumber(ports, serial, &reason), port);
    // When no reason is expected, PortWithSerialNumber must leave the reason empty.
    QVERIFY2(why.isEmpty() ? reason.isEmpty() : reason.contains(why), qPrintable(reason));
}

// In the text line, "* " marks the generator and two spaces mark other ports. Tabs separate the
// name, description, vendor:product as four hex digits each, the serial number, and the version,
// which appears for the generator only. Unknown fields show as "-".
void ToolRequestTest::portLines_data() {
    QTest::addColumn<PortIdentity>("id");
    QTest::addColumn<bool>("generator");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("json");

    QTest::newRow("USB adapter, the generator")
        << PortIdentity{"ttyUSB0", "/dev/ttyUSB0", "FT232R USB UART", "A10K3", 0x0403, 0x6001}
        << true << "* ttyUSB0\tFT232R USB UART\t0403:6001\tA10K3\tHXT-2416 v4.72"
        << R"({"description":"FT232R USB UART","generator":true,"location":"/dev/ttyUSB0",)"
           R"("name":"ttyUSB0","serial":"A10K3","usb":"0403:6001","version":"HXT-2416 v4.72"})";
    // The JSON keys come in alphabetical order, and "version" appears only for the generator.
    // Fields that are not known are empty strings here, not "-".
    QTest::newRow("nothing known but the name")
        << PortIdentity{"ttyS0", "", "", "", 0, 0} << false << "  ttyS0\t-\t-\t-"
        << R"({"description":"","generator":false,"location":"","name":"ttyS0","serial":"",)"
           R"("usb":""})";
    // Control characters reported by a device are written as \xHH in the text line and with JSON
    // escapes in the JSON output, so that they cannot act on the terminal.
    QTest::newRow("control characters from the device are escaped")
        << PortIdentity{"ttyACM0", "", "Evil\tbox\x1b[2J", "12\n3", 0x2341, 0x0001} << false
        << "  ttyACM0\tEvil\\x09box\\x1b[2J\t2341:0001\t12\\x0a3"
        << R"({"description":"Evil\tbox\u001b[2J","generator":false,"location":"","name":"ttyACM0",)"
           R"("serial":"12\n3","usb":"2341:0001"})";
}

void ToolRequestTest::portLines() {
    QFETCH(PortIdentity, id);
    QFETCH(bool, generator);
    QTEST(PortLine(id, generator, QStringLiteral("HXT-2416 v4.72")), "line");
    QTEST(PortJson(id, generator, QStringLiteral("HXT-2416 v4.72")), "json");
}

// A count of -1 skips the count check for lists whose length the row does not fix.
void ToolRequestTest::listedNamesAreAccepted_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("mustList");

    // 115 catalogue patterns and six user patterns in three scales.
    QTest::newRow("patterns") << "patterns" << 115 + 18
                              << QStringList{"GSVertBars", "GrayWindow%", "ColorField10b"};
    QTest::newRow("formats") << "formats" << -1 << QStringList{"1080p59.94", "720p50"};
    QTest::newRow("outputs, plural") << "outputs" << 5 << QStringList{"RGB-PC"};
    QTest::newRow("a setting") << "wsize" << -1 << QStringList{"10.8%"};
    // The category name is matched regardless of case, and "outputs" is taken for the "output"
    // setting.
    QTest::newRow("any case") << "Range" << 2 << QStringList{"Standard", "Full"};
}

// Every name `list` prints is one the tool takes, and a pattern name is one a history row may
// hold: a list that drifts from what is accepted would mislead whoever writes a file by hand.
void ToolRequestTest::listedNamesAreAccepted() {
    QFETCH(QString, what);
    QFETCH(int, count);
    QFETCH(QStringList, mustList);
    QStringList lines;
    QString error;
    QVERIFY2(ListNames(what, &lines, &error), qPrintable(error));
    if (count >= 0)
        QCOMPARE(lines.size(), count);
    QStringList names;
    for (const QString &line : lines) {
        // The name is the text before the first double space, and the caption follows it.
        const QString name = line.section(QStringLiteral("  "), 0, 0);
        names << name;
        QVERIFY2(!name.isEmpty(), qPrintable(line));
        if (what == QLatin1String("patterns")) {
            // Four level cells of 50 are filled in, so that a pattern needing levels is not
            // refused only because they are missing.
            const ReplayPlan plan =
                PlanReplay(ParseHistoryLine(name + QStringLiteral(",50,50,50,50")));
            QVERIFY2(!plan.refused && !plan.groupText.isEmpty() && !plan.words.isEmpty(),
                     qPrintable(line + QLatin1String(": ") + plan.reason));
            QVERIFY2(line.size() > name.size() + 2, qPrintable(line)); // a caption follows
        } else if (what == QLatin1String("formats")) {
            // A 3D entry ends with "--3d packing", and a 2D entry has none, which leaves the
            // packing empty.
            const QString packing = line.section(QStringLiteral("--3d "), 1).trimmed();
            QVERIFY2(FindFormat(name, packing).ok(), qPrintable(line));
        } else {
            const QString setting =
                what == QLatin1String("outputs") ? QStringLiteral("output") : what.toLower();
            QVERIFY2(FindSetting(setting, name).ok(), qPrintable(line));
        }
    }
    for (const QString &name : std::as_const(mustList))
        QVERIFY2(names.contains(name), qPrintable(name));

    // An unknown category is refused, and the error names the categories that exist.
    QVERIFY(!ListNames(QStringLiteral("colours"), &lines, &error));
    QVERIFY2(error.contains(QLatin1String("patterns, formats")), qPrintable(error));
}

// The README and the manual page list the exit statuses the program has, each opening with the
// words --help uses: a code moved or added in one place and not the others fails here.
void ToolRequestTest::exitCodesAgreeWithTheDocuments_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("README") << QStringLiteral("README.md");
    QTest::newRow("manual page") << QStringLiteral("data/man/hxt2416.1.in");
}

void ToolRequestTest::exitCodesAgreeWithTheDocuments() {
    QFETCH(QString, file);
    // HXT_SOURCE_DIR is a string literal pasted before the relative path, so the documents are
    // read from the source tree rather than the build directory.
    QFile f(QStringLiteral(HXT_SOURCE_DIR "/") + file);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QString text = QString::fromUtf8(f.readAll());
    const ExitTexts listed =
        file.endsWith(QLatin1String(".md")) ? readmeExitCodes(text) : manExitCodes(text);
    QList<int> codes;
    for (const ExitCodeInfo &info : ExitCodes())
        codes << info.code;
    // QMap keys come out in ascending order. The program's ExitCodes() must therefore be listed in
    // ascending order and match the document's set of codes exactly.
    QCOMPARE(listed.keys(), codes);
    for (const ExitCodeInfo &info : ExitCodes()) {
        const QString said = listed.value(info.code);
        // Only the opening meaning has to agree. The document may say more after it.
        QVERIFY2(said.startsWith(plain(QLatin1String(info.meaning))),
                 qPrintable(QStringLiteral("%1 says of %2: \"%3\", the program: \"%4\"")
                                .arg(file)
                                .arg(info.code)
                                .arg(said, QLatin1String(info.meaning))));
    }
}

// The help text's "Exit codes:" section must list the same codes with the same text as
// ExitCodes(), within 79 columns.
void ToolRequestTest::helpListsEveryExitCode() {
    const QString help = ToolHelpText();
    // One blank line between the sections, as the lines above them are written.
    QVERIFY2(!help.contains(QLatin1String("\n\n\n")), qPrintable(help));
    const int start = help.indexOf(QLatin1String("\nExit codes:\n"));
    QVERIFY(start >= 0);
    // "  N  text" and its continuation lines under the text.
    ExitTexts listed;
    int code = -1;
    // Only a single-digit code is recognised, written as two spaces, the digit, two spaces and the
    // text.
    const QRegularExpression first(QStringLiteral("^  (\\d)  (\\S.*)$"));
    // The scan runs to the end of the help text, so a non-blank line after the section that is not
    // an indented continuation fails the check in the else branch.
    for (const QString &line : help.mid(start + 1).split(QLatin1Char('\n')).mid(1)) {
        if (line.isEmpty())
            continue;
        QVERIFY2(line.size() <= 79, qPrintable(line));
        const QRegularExpressionMatch m = first.match(line);
        if (m.hasMatch()) {
            code = m.captured(1).toInt();
            // A code listed twice fails at its second line.
            QVERIFY2(!listed.contains(code), qPrintable(line));
            listed.insert(code, m.captured(2));
        } else {
            // A continuation line is indented five spaces, so its text lines up under the text
            // after "  N  ". It can only follow a code line.
            QVERIFY2(code >= 0 && line.startsWith(QLatin1String("     ")) && !line.at(5).isSpace(),
                     qPrintable(line));
            listed[code] += QLatin1Char(' ') + line.trimmed();
        }
    }
    QCOMPARE(listed.size(), ExitCodes().size());
    for (const ExitCodeInfo &info : ExitCodes())
        QCOMPARE(listed.value(info.code), QLatin1String(info.meaning) + QLatin1String(info.detail));
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(ToolRequestTest)
#include "tst_toolrequest.moc"
