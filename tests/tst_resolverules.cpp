// The calibration link's rules: framing, both message forms, level conversion, field or window,
// window size and the words of a patch.
#include "calibration/ResolveClient.h"
#include "calibration/ResolveRules.h"

#include <QElapsedTimer>
#include <QtEndian>
#include <QtTest>

namespace {
QByteArray framed(const QByteArray &body) {
    QByteArray prefix(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), prefix.data());
    return prefix + body;
}
QByteArray prefixOnly(quint32 length) {
    QByteArray prefix(4, '\0');
    qToBigEndian<quint32>(length, prefix.data());
    return prefix;
}
QList<QByteArray> bytewise(const QByteArray &bytes) {
    QList<QByteArray> chunks;
    for (char c : bytes)
        chunks << QByteArray(1, c);
    return chunks;
}
} // namespace

class TstResolveRules : public QObject {
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
    void newestFrame_data();
    void newestFrame();
    void parse_data();
    void parse();
    void hostileFramesCostOnePass_data();
    void hostileFramesCostOnePass();
    void levels_data();
    void levels();
    void fieldOrWindow_data();
    void fieldOrWindow();
    void windowSize_data();
    void windowSize();
    void words_data();
    void words();
    void address_data();
    void address();
    void patchLine_data();
    void patchLine();
};

void TstResolveRules::frames_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::addColumn<QString>("error"); // part of the error text; empty: no error
    QTest::addColumn<int>("buffered");

    const QByteArray a = "<calibration>a</calibration>", b = "<b/>", c = "<c/>";
    QTest::newRow("one frame") << QList<QByteArray>{framed(a)} << QList<QByteArray>{a} << "" << 0;
    QTest::newRow("one byte at a time")
        << bytewise(framed(a) + framed(b)) << QList<QByteArray>{a, b} << "" << 0;
    QTest::newRow("three in one chunk") << QList<QByteArray>{framed(a) + framed(b) + framed(c)}
                                        << QList<QByteArray>{a, b, c} << "" << 0;
    const QByteArray ab = framed(a) + framed(b);
    QTest::newRow("a frame and a half, then the rest")
        << QList<QByteArray>{ab.left(framed(a).size() + 5), ab.mid(framed(a).size() + 5)}
        << QList<QByteArray>{a, b} << "" << 0;
    QTest::newRow("incomplete frame is held")
        << QList<QByteArray>{framed(a).left(10)} << QList<QByteArray>{} << "" << 10;
    QTest::newRow("largest frame") << QList<QByteArray>{framed(QByteArray(65536, 'x'))}
                                   << QList<QByteArray>{QByteArray(65536, 'x')} << "" << 0;
    QTest::newRow("length 0") << QList<QByteArray>{prefixOnly(0) + framed(a)} << QList<QByteArray>{}
                              << "length 0" << 0;
    // Refused on the prefix alone: its body is never waited for.
    QTest::newRow("over 64 KiB") << QList<QByteArray>{prefixOnly(65537)} << QList<QByteArray>{}
                                 << "65537 bytes" << 0;
    QTest::newRow("huge length") << QList<QByteArray>{prefixOnly(0xffffffffu)}
                                 << QList<QByteArray>{} << "4294967295 bytes" << 0;
    QTest::newRow("good frame, then a bad length, then more")
        << QList<QByteArray>{framed(a) + prefixOnly(0), framed(b)} << QList<QByteArray>{a}
        << "length 0" << 0;
}

void TstResolveRules::frames() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(QString, error);
    QFETCH(int, buffered);
    FrameReader reader;
    QList<QByteArray> got;
    for (const QByteArray &chunk : chunks)
        got += reader.feed(chunk);
    QCOMPARE(got, expected);
    QCOMPARE(reader.failed(), !error.isEmpty());
    QVERIFY2(reader.error().contains(error), qPrintable(reader.error()));
    QCOMPARE(reader.buffered(), buffered);
}

void TstResolveRules::newestFrame_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("newest"); // per chunk; empty: none completed
    QTest::addColumn<QList<int>>("superseded");    // per chunk
    QTest::addColumn<QString>("error");

    const QByteArray a = "<a/>", b = "<b/>", c = "<c/>";
    QTest::newRow("one frame") << QList<QByteArray>{framed(a)} << QList<QByteArray>{a}
                               << QList<int>{0} << "";
    QTest::newRow("three in one chunk: only the last")
        << QList<QByteArray>{framed(a) + framed(b) + framed(c)} << QList<QByteArray>{c}
        << QList<int>{2} << "";
    const QByteArray abc = framed(a) + framed(b) + framed(c);
    QTest::newRow("a frame and a half, then the rest")
        << QList<QByteArray>{abc.left(framed(a).size() + 5), abc.mid(framed(a).size() + 5)}
        << QList<QByteArray>{a, c} << QList<int>{0, 1} << "";
    QTest::newRow("incomplete frame: nothing yet")
        << QList<QByteArray>{framed(a).left(6), framed(a).mid(6)} << QList<QByteArray>{{}, a}
        << QList<int>{0, 0} << "";
    QTest::newRow("a thousand frames at once")
        << QList<QByteArray>{framed(a).repeated(999) + framed(b)} << QList<QByteArray>{b}
        << QList<int>{999} << "";
    // Frames before a bad length are not shown either: the stream ends there.
    QTest::newRow("bad length after frames")
        << QList<QByteArray>{framed(a) + prefixOnly(0), framed(b)} << QList<QByteArray>{{}, {}}
        << QList<int>{0, 0} << "length 0";
}

void TstResolveRules::newestFrame() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, newest);
    QFETCH(QList<int>, superseded);
    QFETCH(QString, error);
    FrameReader reader;
    for (int i = 0; i < chunks.size(); ++i) {
        int dropped = -1;
        const std::optional<QByteArray> got = reader.feedNewest(chunks[i], &dropped);
        QCOMPARE(got.has_value(), !newest[i].isEmpty());
        if (got)
            QCOMPARE(*got, newest[i]);
        QCOMPARE(dropped, superseded[i]);
    }
    QCOMPARE(reader.failed(), !error.isEmpty());
    QVERIFY2(reader.error().contains(error), qPrintable(reader.error()));
    QCOMPARE(reader.buffered(), 0);
}

void TstResolveRules::parse_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error");            // part of the error text; empty: accepted
    QTest::addColumn<QList<double>>("color");      // red, green, blue, bits
    QTest::addColumn<QList<double>>("geometry");   // x, y, cx, cy
    QTest::addColumn<QList<double>>("background"); // empty: none

    using L = QList<double>;
    QTest::newRow("levels with bits, declaration")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><calibration>"
                      "<color red=\"940\" green=\"64\" blue=\"512\" bits=\"10\"/>"
                      "<background red=\"64\" green=\"64\" blue=\"64\" bits=\"10\"/>"
                      "<geometry x=\"0.25\" y=\"0.3\" cx=\"0.5\" cy=\"0.4\"/></calibration>")
        << "" << L{940, 64, 512, 10} << L{0.25, 0.3, 0.5, 0.4} << L{64, 64, 64, 10};
    QTest::newRow("levels with bits, no background")
        << QByteArray("<calibration><color red=\"4095\" green=\"0\" blue=\"2048\" bits=\"12\"/>"
                      "<geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/></calibration>")
        << "" << L{4095, 0, 2048, 12} << L{0, 0, 1, 1} << L{};
    QTest::newRow("shapes, one rectangle")
        << QByteArray("<calibration><shapes><rectangle>"
                      "<color red=\"255\" green=\"128\" blue=\"0\"/>"
                      "<geometry x=\"0.45\" y=\"0.45\" cx=\"0.1\" cy=\"0.1\"/>"
                      "</rectangle></shapes></calibration>")
        << "" << L{255, 128, 0, 8} << L{0.45, 0.45, 0.1, 0.1} << L{};
    QTest::newRow("shapes, background rectangle first")
        << QByteArray("<calibration><shapes>"
                      "<rectangle><color red=\"16\" green=\"16\" blue=\"16\"/>"
                      "<geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/></rectangle>"
                      "<rectangle><color red=\"235\" green=\"235\" blue=\"235\"/>"
                      "<geometry x=\"0.4\" y=\"0.4\" cx=\"0.2\" cy=\"0.2\"/></rectangle>"
                      "</shapes></calibration>")
        << "" << L{235, 235, 235, 8} << L{0.4, 0.4, 0.2, 0.2} << L{16, 16, 16, 8};

    const auto bad = [](const char *name, const char *color, const char *error) {
        QTest::newRow(name) << (QByteArray("<calibration>") + color +
                                "<geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/></calibration>")
                            << QString::fromLatin1(error) << L{} << L{} << L{};
    };
    bad("missing green", "<color red=\"1\" blue=\"3\" bits=\"8\"/>", "<color> has no green");
    bad("non-numeric level", "<color red=\"abc\" green=\"2\" blue=\"3\"/>", "is not a number");
    bad("empty level", "<color red=\"\" green=\"2\" blue=\"3\"/>", "is not a number");
    bad("negative level", "<color red=\"1\" green=\"2\" blue=\"-3\"/>", "is negative");
    bad("bits 0", "<color red=\"1\" green=\"2\" blue=\"3\" bits=\"0\"/>", "bits=\"0\"");
    bad("bits 17", "<color red=\"1\" green=\"2\" blue=\"3\" bits=\"17\"/>", "bits=\"17\"");
    bad("bits not a number", "<color red=\"1\" green=\"2\" blue=\"3\" bits=\"ten\"/>",
        "bits=\"ten\"");
    bad("bad background", "<color red=\"1\" green=\"2\" blue=\"3\"/><background red=\"1\"/>",
        "<background> has no green");
    QTest::newRow("broken XML")
        << QByteArray("<calibration><color red=\"1\" green=\"2\" blue=\"3\"/><geometry x=")
        << "broken XML" << L{} << L{} << L{};
    QTest::newRow("unclosed root")
        << QByteArray("<calibration><color red=\"1\" green=\"2\" blue=\"3\"/>"
                      "<geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/>")
        << "broken XML" << L{} << L{} << L{};
    QTest::newRow("geometry without cy")
        << QByteArray("<calibration><color red=\"1\" green=\"2\" blue=\"3\"/>"
                      "<geometry x=\"0\" y=\"0\" cx=\"1\"/></calibration>")
        << "<geometry> has no cy" << L{} << L{} << L{};
    QTest::newRow("no geometry")
        << QByteArray("<calibration><color red=\"1\" green=\"2\" blue=\"3\"/></calibration>")
        << "no <geometry>" << L{} << L{} << L{};
    QTest::newRow("rectangle without geometry")
        << QByteArray("<calibration><shapes><rectangle><color red=\"1\" green=\"2\" blue=\"3\"/>"
                      "</rectangle></shapes></calibration>")
        << "no <geometry>" << L{} << L{} << L{};
    QTest::newRow("empty message")
        << QByteArray("<calibration/>") << "no <color>" << L{} << L{} << L{};
    QTest::newRow("other root") << QByteArray("<pattern><color/></pattern>")
                                << "not a calibration message" << L{} << L{} << L{};
    QTest::newRow("document type declaration")
        << QByteArray("<!DOCTYPE calibration><calibration><color red=\"1\" green=\"2\" "
                      "blue=\"3\"/><geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/></calibration>")
        << "document type declaration" << L{} << L{} << L{};

    // Where an element stands decides what it is, not its name alone.
    const QByteArray patch = "<color red=\"1\" green=\"2\" blue=\"3\"/>"
                             "<geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/>";
    QTest::newRow("patch inside another element is not the patch")
        << "<calibration><wrap>" + patch + "</wrap></calibration>"
        << "no <color> and no <shapes>" << L{} << L{} << L{};
    QTest::newRow("rectangle outside shapes is not a patch")
        << "<calibration><group><rectangle>" + patch + "</rectangle></group></calibration>"
        << "no <color> and no <shapes>" << L{} << L{} << L{};
    QTest::newRow("after an empty shapes, the top form")
        << "<calibration><shapes></shapes>" + patch + "</calibration>"
        << "" << L{1, 2, 3, 8} << L{0, 0, 1, 1} << L{};
    QTest::newRow("colour beside a rectangle is not the rectangle's")
        << QByteArray("<calibration><shapes><other><color red=\"9\" green=\"9\" blue=\"9\"/>"
                      "</other><rectangle>") +
               patch + "</rectangle></shapes></calibration>"
        << "" << L{1, 2, 3, 8} << L{0, 0, 1, 1} << L{};

    // Nesting: sixteen levels are taken, the seventeenth is refused.
    const auto nested = [&](int levels) {
        QByteArray open, close;
        for (int i = 2; i <= levels; ++i) {
            open += "<n>";
            close.prepend("</n>");
        }
        return "<calibration>" + patch + open + close + "</calibration>";
    };
    QTest::newRow("sixteen levels") << nested(16) << "" << L{1, 2, 3, 8} << L{0, 0, 1, 1} << L{};
    QTest::newRow("seventeen levels")
        << nested(17) << "elements nested deeper than 16" << L{} << L{} << L{};

    // A reason quotes the frame; what it quotes must not drive the user's terminal.
    QTest::newRow("control character in a level")
        << QByteArray("<calibration><color red=\"&#x9b;2J\" green=\"2\" blue=\"3\"/>"
                      "<geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/></calibration>")
        << "red=\"\\x9b2J\" is not a number" << L{} << L{} << L{};
}

void TstResolveRules::parse() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    QFETCH(QList<double>, color);
    QFETCH(QList<double>, geometry);
    QFETCH(QList<double>, background);
    const ResolveParse parsed = ParseResolveFrame(xml);
    QCOMPARE(parsed.ok, error.isEmpty());
    if (!parsed.ok) {
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        return;
    }
    const ResolvePatch &p = parsed.patch;
    QCOMPARE((QList<double>{p.color.red, p.color.green, p.color.blue, double(p.color.bits)}),
             color);
    QCOMPARE((QList<double>{p.x, p.y, p.cx, p.cy}), geometry);
    QCOMPARE(p.hasBackground, !background.isEmpty());
    if (p.hasBackground)
        QCOMPARE((QList<double>{p.background.red, p.background.green, p.background.blue,
                                double(p.background.bits)}),
                 background);
}

// Frames of the largest allowed size built to cost the most: each is read in one pass over its
// bytes, so even a slow or loaded machine parses one in far less than the limit below (nesting
// cost time with the square of the depth: 10 s and more for the first row).
void TstResolveRules::hostileFramesCostOnePass_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error"); // part of the error text; empty: accepted

    const int size = int(FrameReader::kMaxFrameBytes);
    const QByteArray patch = "<color red=\"1\" green=\"2\" blue=\"3\"/>"
                             "<geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/>";
    const auto fill = [size](QByteArray head, const QByteArray &unit, const QByteArray &tail) {
        while (head.size() + unit.size() + tail.size() <= size)
            head += unit;
        return head + tail;
    };
    QTest::newRow("deep nesting") << fill("<calibration>", "<a>", "") << "nested deeper";
    QTest::newRow("deep nesting in a rectangle")
        << fill("<calibration><shapes><rectangle>", "<a>", "") << "nested deeper";
    QTest::newRow("siblings") << fill("<calibration>" + patch, "<a/>", "</calibration>") << "";
    QTest::newRow("rectangles") << fill("<calibration><shapes>",
                                        "<rectangle>" + patch + "</rectangle>",
                                        "</shapes></calibration>")
                                << "";
    QByteArray attributes = "<calibration><color red=\"1\" green=\"2\" blue=\"3\"";
    for (int i = 0; attributes.size() < size - 200; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    QTest::newRow("attributes")
        << attributes + "/><geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/></calibration>"
        << "";
    QByteArray entities =
        "<!DOCTYPE calibration [<!ENTITY a \"" + QByteArray(4000, 'x') + "\">]><calibration>";
    QTest::newRow("entity expansion") << fill(entities, "&a;", "") << "document type declaration";
    QTest::newRow("long level") << fill("<calibration><color red=\"", "9",
                                        "\" green=\"2\" blue=\"3\"/></calibration>")
                                << "is not a number";
}

void TstResolveRules::hostileFramesCostOnePass() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    QVERIFY(xml.size() <= int(FrameReader::kMaxFrameBytes));
    QElapsedTimer timer;
    timer.start();
    const ResolveParse parsed = ParseResolveFrame(xml);
    const qint64 ms = timer.elapsed();
    QCOMPARE(parsed.ok, error.isEmpty());
    QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error.left(200)));
    QVERIFY2(parsed.error.size() < 200, "a reason quotes a line, not the frame");
    QVERIFY2(ms < 2000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
}

void TstResolveRules::levels_data() {
    QTest::addColumn<double>("level");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("code");
    QTest::newRow("10-bit as is") << 940.0 << 10 << 940;
    QTest::newRow("10-bit top") << 1023.0 << 10 << 1023;
    QTest::newRow("10-bit over the top") << 1100.0 << 10 << 1023;
    QTest::newRow("10-bit fraction rounds") << 512.6 << 10 << 513;
    QTest::newRow("8-bit white is 1020, not 1023") << 255.0 << 8 << 1020;
    QTest::newRow("8-bit 128") << 128.0 << 8 << 512;
    QTest::newRow("8-bit 16") << 16.0 << 8 << 64;
    QTest::newRow("12-bit top") << 4095.0 << 12 << 1023;
    QTest::newRow("12-bit middle rounds up") << 2048.0 << 12 << 512; // 511.62
    QTest::newRow("12-bit rounds down") << 2047.0 << 12 << 511;      // 511.38
    QTest::newRow("9-bit") << 256.0 << 9 << 513;                     // 512.50
    QTest::newRow("1-bit on") << 1.0 << 1 << 1023;
    QTest::newRow("16-bit top") << 65535.0 << 16 << 1023;
    QTest::newRow("16-bit over the top") << 1e12 << 16 << 1023;
    QTest::newRow("zero") << 0.0 << 12 << 0;
}

void TstResolveRules::levels() {
    QFETCH(double, level);
    QFETCH(int, bits);
    QFETCH(int, code);
    QCOMPARE(LevelTo10Bit(level, bits), code);
}

void TstResolveRules::fieldOrWindow_data() {
    QTest::addColumn<double>("cx");
    QTest::addColumn<double>("cy");
    QTest::addColumn<bool>("field");
    QTest::newRow("full screen") << 1.0 << 1.0 << true;
    QTest::newRow("edge of field") << 0.99 << 0.99 << true;
    QTest::newRow("just narrower") << 0.989 << 1.0 << false;
    QTest::newRow("full width, half height") << 1.0 << 0.5 << false;
    QTest::newRow("small patch") << 0.1 << 0.1 << false;
}

void TstResolveRules::fieldOrWindow() {
    QFETCH(double, cx);
    QFETCH(double, cy);
    QFETCH(bool, field);
    ResolvePatch p;
    p.cx = cx;
    p.cy = cy;
    QCOMPARE(IsFieldPatch(p), field);
}

void TstResolveRules::windowSize_data() {
    QTest::addColumn<double>("cx");
    QTest::addColumn<double>("cy");
    QTest::addColumn<QString>("word");
    QTest::newRow("1% takes the smallest") << 0.1 << 0.1 << "WSize5";
    QTest::newRow("tie 6.25% goes larger") << 0.25 << 0.25 << "WSize7.5";
    QTest::newRow("tie 18.75% goes larger") << 0.75 << 0.25 << "WSize20";
    QTest::newRow("10%") << 0.2 << 0.5 << "WSize10";
    QTest::newRow("10.89% is nearer 10.8") << 0.33 << 0.33 << "WSize10.8";
    QTest::newRow("12.25% is nearer 12.5") << 0.35 << 0.35 << "WSize12.5";
    QTest::newRow("16% is nearer 15") << 0.4 << 0.4 << "WSize15";
    QTest::newRow("17% is nearer 17.5") << 0.34 << 0.5 << "WSize17.5";
    QTest::newRow("25% takes the largest") << 0.5 << 0.5 << "WSize20";
    QTest::newRow("oversize counts as the screen") << 3.0 << 0.1 << "WSize10";
}

void TstResolveRules::windowSize() {
    QFETCH(double, cx);
    QFETCH(double, cy);
    QFETCH(QString, word);
    QCOMPARE(WindowSizeWords().value(NearestWindowSize(cx, cy)), word);
}

void TstResolveRules::words_data() {
    QTest::addColumn<bool>("field");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("field") << true << -1 << QStringList{"UColorR10", "1020", "UColorG10",  "512",
                                                        "UColorB10", "0",    "UColorField"};
    QTest::newRow("field ignores a size")
        << true << 3
        << QStringList{"UColorR10", "1020", "UColorG10", "512", "UColorB10", "0", "UColorField"};
    QTest::newRow("window with a new size")
        << false << 1 << QStringList{"WSize7.5", "UColorR10", "1020", "UColorG10",
                                     "512",      "UColorB10", "0",    "UColorWin"};
    QTest::newRow("window, size unchanged")
        << false << -1
        << QStringList{"UColorR10", "1020", "UColorG10", "512", "UColorB10", "0", "UColorWin"};
}

void TstResolveRules::words() {
    QFETCH(bool, field);
    QFETCH(int, size);
    QFETCH(QStringList, words);
    QCOMPARE(PatchWords(PatchCodes{1020, 512, 0}, field, size), words);
}

void TstResolveRules::address_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host"); // empty: refused
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing") << ""
                             << "127.0.0.1" << 20002 << "";
    QTest::newRow("host only") << "calibration.local"
                               << "calibration.local" << 20002 << "";
    QTest::newRow("port only") << ":20003"
                               << "127.0.0.1" << 20003 << "";
    QTest::newRow("both") << "10.0.0.2:1234"
                          << "10.0.0.2" << 1234 << "";
    QTest::newRow("IPv6 with port") << "[::1]:20005"
                                    << "::1" << 20005 << "";
    QTest::newRow("IPv6 alone") << "[fe80::1]"
                                << "fe80::1" << 20002 << "";
    QTest::newRow("port 0") << ":0"
                            << "" << 0 << "not a port";
    QTest::newRow("port too big") << "host:65536"
                                  << "" << 0 << "not a port";
    QTest::newRow("port not a number") << "host:abc"
                                       << "" << 0 << "not a port";
    QTest::newRow("colon without port") << "host:"
                                        << "" << 0 << "no port";
    QTest::newRow("IPv6 without brackets") << "::1"
                                           << "" << 0 << "brackets";
    QTest::newRow("unclosed bracket") << "[::1:20002"
                                      << "" << 0 << "no closing bracket";
    QTest::newRow("text after bracket") << "[::1]x"
                                        << "" << 0 << "after the bracket";
}

void TstResolveRules::address() {
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, error);
    const ResolveAddress a = ParseResolveAddress(text);
    QCOMPARE(a.ok, !host.isEmpty());
    if (!a.ok) {
        QVERIFY2(a.error.contains(error), qPrintable(a.error));
        return;
    }
    QCOMPARE(a.host, host);
    QCOMPARE(int(a.port), port);
}

void TstResolveRules::patchLine_data() {
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("line");
    QTest::newRow("complete")
        << true
        << QStringList{"UColorR10", "1020", "UColorG10", "0", "UColorB10", "4", "UColorField"}
        << "09:05:03.007  255,0,1 (8-bit)  -> UColorR10 1020 UColorG10 0 UColorB10 4 "
           "UColorField  12 ms";
    QTest::newRow("failed on the first word")
        << false << QStringList{"UColorR10"}
        << "09:05:03.007  255,0,1 (8-bit)  -> UColorR10  not completed";
}

void TstResolveRules::patchLine() {
    QFETCH(bool, complete);
    QFETCH(QStringList, words);
    QFETCH(QString, line);
    ResolvePatchReport report;
    report.time = QDateTime(QDate(2026, 1, 2), QTime(9, 5, 3, 7));
    report.patch.color = RgbLevels{255, 0, 1, 8};
    report.words = words;
    report.complete = complete;
    report.elapsedMs = 12;
    QCOMPARE(PatchLine(report), line);
}

QTEST_GUILESS_MAIN(TstResolveRules)
#include "tst_resolverules.moc"
