#include "calibration/ResolveRules.h"

#include "protocol/WordCheck.h"

#include <QXmlStreamReader>
#include <QtEndian>

#include <algorithm>
#include <cmath>

qsizetype FrameReader::scanFrames(const std::function<void(qsizetype, quint32)> &onFrame) {
    qsizetype at = 0;
    while (buffer_.size() - at >= 4) {
        const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + at);
        // Refused as soon as the prefix is known, so a bad length never makes us hold its bytes.
        if (length == 0 || length > kMaxFrameBytes) {
            error_ = length == 0 ? QStringLiteral("a frame of length 0")
                                 : QStringLiteral("a frame of %1 bytes (at most %2 allowed)")
                                       .arg(length)
                                       .arg(kMaxFrameBytes);
            buffer_.clear();
            return -1;
        }
        if (buffer_.size() - at - 4 < qsizetype(length))
            break;
        onFrame(at + 4, length);
        at += 4 + length;
    }
    return at;
}

QList<QByteArray> FrameReader::feed(const QByteArray &bytes) {
    QList<QByteArray> frames;
    if (failed())
        return frames;
    buffer_.append(bytes);
    const qsizetype used = scanFrames(
        [&](qsizetype start, quint32 length) { frames.append(buffer_.mid(start, length)); });
    if (used > 0)
        buffer_.remove(0, used);
    return frames;
}

std::optional<QByteArray> FrameReader::feedNewest(const QByteArray &bytes, int *superseded) {
    if (superseded)
        *superseded = 0;
    if (failed())
        return std::nullopt;
    buffer_.append(bytes);
    qsizetype newestAt = -1, newestLength = 0;
    int complete = 0;
    const qsizetype used = scanFrames([&](qsizetype start, quint32 length) {
        newestAt = start;
        newestLength = length;
        ++complete;
    });
    if (used < 0)
        return std::nullopt;
    std::optional<QByteArray> newest;
    if (newestAt >= 0)
        newest = buffer_.mid(newestAt, newestLength);
    buffer_.remove(0, used);
    if (superseded && complete > 1)
        *superseded = complete - 1;
    return newest;
}

void FrameReader::reset() {
    buffer_.clear();
    error_.clear();
}

namespace {

// Text of the frame as a reason quotes it: a frame may hold 64 KiB in one value or name.
QString quotedText(const QString &text, int most) {
    return text.size() <= most ? text : text.left(most) + QStringLiteral("...");
}

QString quotedValue(const QString &text) {
    return quotedText(text, 40);
}

bool readNumber(const QXmlStreamAttributes &attributes, const QString &element, const char *name,
                double &out, QString &error) {
    const QString attribute = QString::fromLatin1(name);
    if (!attributes.hasAttribute(attribute)) {
        error = QStringLiteral("<%1> has no %2").arg(element, attribute);
        return false;
    }
    const QString text = attributes.value(attribute).toString().trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        error = QStringLiteral("<%1> %2=\"%3\" is not a number")
                    .arg(element, attribute, quotedValue(text));
        return false;
    }
    if (value < 0) {
        error =
            QStringLiteral("<%1> %2=\"%3\" is negative").arg(element, attribute, quotedValue(text));
        return false;
    }
    out = value;
    return true;
}

bool readLevels(const QXmlStreamAttributes &attributes, const QString &element, RgbLevels &out,
                QString &error) {
    RgbLevels levels;
    if (!readNumber(attributes, element, "red", levels.red, error) ||
        !readNumber(attributes, element, "green", levels.green, error) ||
        !readNumber(attributes, element, "blue", levels.blue, error))
        return false;
    if (attributes.hasAttribute(QStringLiteral("bits"))) {
        const QString text = attributes.value(QStringLiteral("bits")).toString().trimmed();
        bool ok = false;
        const int bits = text.toInt(&ok);
        if (!ok || bits < 1 || bits > 16) {
            error =
                QStringLiteral("<%1> bits=\"%2\" is not 1 to 16").arg(element, quotedValue(text));
            return false;
        }
        levels.bits = bits;
    }
    out = levels;
    return true;
}

bool readGeometry(const QXmlStreamAttributes &attributes, ResolvePatch &patch, QString &error) {
    const QString element = QStringLiteral("geometry");
    return readNumber(attributes, element, "x", patch.x, error) &&
           readNumber(attributes, element, "y", patch.y, error) &&
           readNumber(attributes, element, "cx", patch.cx, error) &&
           readNumber(attributes, element, "cy", patch.cy, error);
}

struct Rectangle {
    bool hasColor = false, hasGeometry = false;
    ResolvePatch patch;
};

} // namespace

ResolveParse ParseResolveFrame(const QByteArray &xml) {
    ResolveParse result;
    QXmlStreamReader reader(xml);
    // Only the first three levels of the open path decide what an element means; the depth is
    // counted, never rebuilt, so a frame costs time in proportion to its length.
    int depth = 0;
    bool inShapes = false;    // calibration/shapes is open
    bool inRectangle = false; // calibration/shapes/rectangle is open
    ResolvePatch top;
    bool topColor = false, topGeometry = false;
    QList<Rectangle> rectangles;
    QString error;

    while (!reader.atEnd() && error.isEmpty()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (depth == 3)
                inRectangle = false;
            else if (depth == 2)
                inShapes = false;
            --depth;
            continue;
        }
        if (token == QXmlStreamReader::DTD) {
            // No patch message has one, and its entities could make a frame expand to megabytes.
            error = QStringLiteral("a document type declaration");
            break;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (++depth > kMaxResolveDepth) {
            error = QStringLiteral("elements nested deeper than %1").arg(kMaxResolveDepth);
            break;
        }
        const QStringView name = reader.name();
        if (depth == 1) {
            if (name != QLatin1String("calibration")) {
                error = QStringLiteral("<%1> is not a calibration message")
                            .arg(name.left(64).toString());
                break;
            }
            continue;
        }
        if (depth == 2) {
            inShapes = name == QLatin1String("shapes");
            const QString element = name.toString();
            if (name == QLatin1String("color"))
                topColor = readLevels(reader.attributes(), element, top.color, error);
            else if (name == QLatin1String("background"))
                top.hasBackground = readLevels(reader.attributes(), element, top.background, error);
            else if (name == QLatin1String("geometry"))
                topGeometry = readGeometry(reader.attributes(), top, error);
        } else if (depth == 3 && inShapes) {
            inRectangle = name == QLatin1String("rectangle");
            if (inRectangle)
                rectangles.append(Rectangle{});
        } else if (depth == 4 && inRectangle) {
            Rectangle &r = rectangles.last();
            if (name == QLatin1String("color"))
                r.hasColor = readLevels(reader.attributes(), name.toString(), r.patch.color, error);
            else if (name == QLatin1String("geometry"))
                r.hasGeometry = readGeometry(reader.attributes(), r.patch, error);
        }
    }
    if (error.isEmpty() && reader.hasError())
        error = QStringLiteral("broken XML: %1 (line %2)")
                    .arg(quotedText(ShownText(reader.errorString()), 120))
                    .arg(reader.lineNumber());
    if (!error.isEmpty()) {
        // Attribute values and the reader's own words may quote the frame: the calibration
        // program's bytes must not reach a terminal raw.
        result.error = ShownText(error);
        return result;
    }

    if (topColor || topGeometry) {
        if (!topColor || !topGeometry) {
            result.error =
                topColor ? QStringLiteral("no <geometry>") : QStringLiteral("no <color>");
            return result;
        }
        result.patch = top;
    } else if (!rectangles.isEmpty()) {
        for (const Rectangle &r : rectangles) {
            if (!r.hasColor || !r.hasGeometry) {
                result.error = r.hasColor ? QStringLiteral("a <rectangle> has no <geometry>")
                                          : QStringLiteral("a <rectangle> has no <color>");
                return result;
            }
        }
        result.patch = rectangles.last().patch;
        if (rectangles.size() > 1) {
            result.patch.hasBackground = true;
            result.patch.background = rectangles.first().patch.color;
        }
    } else {
        result.error = QStringLiteral("no <color> and no <shapes>");
        return result;
    }
    result.ok = true;
    return result;
}

int LevelTo10Bit(double level, int bits, EightBitLevels eightBit) {
    bits = std::clamp(bits, 1, 16);
    if (bits == 8)
        return EightBitCode(level, eightBit);
    double code = level;
    if (bits != 10)
        code = level * 1023.0 / TopLevel(bits);
    // Clamped before rounding so that a huge level cannot overflow the integer.
    code = std::clamp(code, 0.0, 1023.0);
    return int(std::lround(code));
}

double TopLevel(int bits) {
    return double((1 << std::clamp(bits, 1, 16)) - 1);
}

bool IsFieldPatch(const ResolvePatch &patch) {
    return patch.cx >= 0.99 && patch.cy >= 0.99;
}

const QStringList &WindowSizeWords() {
    static const QStringList words = [] {
        QStringList list;
        for (int i = 0; i < WindowSizePercents().size(); ++i)
            list << OptionWord(OptionMenu::WSize, i);
        return list;
    }();
    return words;
}

int NearestWindowSize(double cx, double cy) {
    const double area = std::min(cx, 1.0) * std::min(cy, 1.0) * 100.0;
    const QList<double> &percents = WindowSizePercents();
    int best = 0;
    double bestDistance = std::abs(percents[0] - area);
    for (int i = 1; i < percents.size(); ++i) {
        const double distance = std::abs(percents[i] - area);
        // The sizes ascend, so taking equal distances moves a tie to the larger window.
        if (distance <= bestDistance + 1e-9) {
            best = i;
            bestDistance = std::min(distance, bestDistance);
        }
    }
    return best;
}

PatchCodes PatchCodesOf(const RgbLevels &levels, EightBitLevels eightBit) {
    return {LevelTo10Bit(levels.red, levels.bits, eightBit),
            LevelTo10Bit(levels.green, levels.bits, eightBit),
            LevelTo10Bit(levels.blue, levels.bits, eightBit)};
}

QStringList PatchWords(const PatchCodes &codes, bool field, int windowSizeIndex) {
    QStringList words;
    if (!field && windowSizeIndex >= 0 && windowSizeIndex < WindowSizeWords().size())
        words << WindowSizeWords()[windowSizeIndex];
    words << QStringLiteral("UColorR10") << QString::number(codes.red)
          << QStringLiteral("UColorG10") << QString::number(codes.green)
          << QStringLiteral("UColorB10") << QString::number(codes.blue)
          << (field ? QStringLiteral("UColorField") : QStringLiteral("UColorWin"));
    return words;
}

QString LevelsText(const RgbLevels &levels) {
    return QStringLiteral("%1,%2,%3 (%4-bit)")
        .arg(QString::number(levels.red), QString::number(levels.green),
             QString::number(levels.blue))
        .arg(levels.bits);
}

ResolveAddress ParseResolveAddress(const QString &text, quint16 defaultPort) {
    ResolveAddress address;
    address.port = defaultPort;
    QString host = text.trimmed();
    QString port;
    if (host.startsWith(QLatin1Char('['))) {
        const int close = host.indexOf(QLatin1Char(']'));
        if (close < 0) {
            address.error = QStringLiteral("\"%1\": no closing bracket").arg(text);
            return address;
        }
        const QString rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':'))) {
            address.error = QStringLiteral("\"%1\": unexpected text after the bracket").arg(text);
            return address;
        }
        port = rest.isEmpty() ? QString() : rest.mid(1);
        host = host.mid(1, close - 1);
        if (rest == QLatin1String(":")) {
            address.error = QStringLiteral("\"%1\": no port after the colon").arg(text);
            return address;
        }
    } else {
        const int colon = host.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0 && host.indexOf(QLatin1Char(':')) != colon) {
            address.error = QStringLiteral("\"%1\": write an IPv6 host in brackets").arg(text);
            return address;
        }
        if (colon >= 0) {
            port = host.mid(colon + 1);
            host = host.left(colon);
            if (port.isEmpty()) {
                address.error = QStringLiteral("\"%1\": no port after the colon").arg(text);
                return address;
            }
        }
    }
    if (!host.isEmpty())
        address.host = host;
    if (!port.isEmpty()) {
        bool ok = false;
        const uint value = port.toUInt(&ok);
        if (!ok || value < 1 || value > 65535) {
            address.error = QStringLiteral("\"%1\" is not a port (1 to 65535)").arg(port);
            return address;
        }
        address.port = quint16(value);
    }
    address.ok = true;
    return address;
}
