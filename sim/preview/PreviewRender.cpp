/*
 * Draws a 16:9 image of what the generator's screen shows, using only the pattern and settings
 * recorded in a GeneratorView. drawPattern() picks a drawing by the pattern word, fills the image,
 * and reports the levels it used; it returns false when the recorded words do not determine the
 * picture. RenderGeneratorPicture() returns the bare picture, with neutral gray for such patterns.
 * RenderGeneratorView() adds a band naming the pattern and its levels, or a centred note, plus a
 * bottom band listing the signal settings. IsPatternDrawn() asks the same question on a tiny
 * image.
 */
#include "sim/preview/PreviewRender.h"

#include "protocol/Levels.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>

// Arguments are 10-bit codes, converted to 8-bit display components.
QColor ScreenColor(int r10, int g10, int b10) {
    return QColor(TenBitToEightBit(r10), TenBitToEightBit(g10), TenBitToEightBit(b10));
}

QColor NeutralGray() {
    return QColor(128, 128, 128);
}

namespace {

bool is(const QString &word, const char *name) {
    return word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Percentages go through 10-bit codes, so the picture shows the same rounding the level text
// reports.
QColor percentColor(double r, double g, double b) {
    return ScreenColor(PercentToCode10(r), PercentToCode10(g), PercentToCode10(b));
}

QColor grayCode(int code) {
    return ScreenColor(code, code, code);
}

// The colour a named colour pattern shows at `level` percent ("Red", "White", ...).
std::optional<QColor> namedColor(const QString &name, double level) {
    // Each component is 0 or 1, scaled by the level: Yellow at 75 gives 75%, 75%, 0%.
    static const struct {
        const char *name;
        int r, g, b;
    } colours[] = {{"White", 1, 1, 1},   {"Yellow", 1, 1, 0}, {"Cyan", 0, 1, 1}, {"Green", 0, 1, 0},
                   {"Magenta", 1, 0, 1}, {"Red", 1, 0, 0},    {"Blue", 0, 0, 1}};
    for (const auto &c : colours)
        if (is(name, c.name))
            return percentColor(c.r * level, c.g * level, c.b * level);
    // Unknown names give nullopt; the callers dereference only with names from their own fixed
    // list or regular expression.
    return std::nullopt;
}

// The gray-scale group in force: its ten window levels run from `first` to `last` in equal steps,
// the bars start at `zero`, and its default border is `border` percent.
struct GrayRange {
    // HighGS windows run from 100.9% to 109%, with bars starting at 100% and a default border of
    // 100%.
    double zero, first, last, border;
};
std::optional<GrayRange> grayRange(const GeneratorView &v) {
    if (is(v.gsRange, "LowGS"))
        return GrayRange{0, 1, 10, 0};
    if (is(v.gsRange, "NormalGS"))
        return GrayRange{0, 10, 100, 0};
    if (is(v.gsRange, "HighGS"))
        return GrayRange{100, 100.9, 109, 100};
    // With no range recorded, fixed-step gray patterns cannot be drawn.
    return std::nullopt;
}

QRect windowRect(const QRect &area, double percent) {
    // The window covers `percent` of the area, so each side is scaled by its square root: 25% of
    // 1600x900 gives an 800x450 window at (400, 225).
    const double side = std::sqrt(qBound(0.0, percent, 100.0) / 100.0);
    const int w = int(std::lround(area.width() * side));
    const int h = int(std::lround(area.height() * side));
    return QRect(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
}

QString codes(int r, int g, int b) {
    return QStringLiteral("R %1 G %2 B %3 (10-bit) = %4,%5,%6 (8-bit)")
        .arg(r)
        .arg(g)
        .arg(b)
        .arg(TenBitToEightBit(r))
        .arg(TenBitToEightBit(g))
        .arg(TenBitToEightBit(b));
}
QString code(int c) {
    return QStringLiteral("%1 (10-bit) = %2 (8-bit)").arg(c).arg(TenBitToEightBit(c));
}

// Draws the pattern; false when its look is not defined by the words. `levels` gets the levels
// the picture was drawn with, for the corner.
bool drawPattern(QPainter &p, const QRect &a, const GeneratorView &v, QString *levels) {
    const QString &w = v.pattern;
    const QColor black = percentColor(0, 0, 0);
    static const QRegularExpression colourPattern(
        QStringLiteral("^(Red|Green|Blue|Yellow|Cyan|Magenta|White)([WF])(75|100)$"),
        QRegularExpression::CaseInsensitiveOption);

    if (is(w, "CB75") || is(w, "CB100")) {
        const double level = is(w, "CB75") ? 75 : 100;
        const char *order[] = {"White", "Yellow", "Cyan", "Green", "Magenta", "Red", "Blue"};
        for (int i = 0; i < 7; ++i) {
            // Edges come from integer division of the full width, so columns meet without gaps; a
            // width of 100 splits at 0, 14, 28, 42, 57, 71, 85 and 100.
            const int x0 = a.x() + a.width() * i / 7, x1 = a.x() + a.width() * (i + 1) / 7;
            p.fillRect(QRect(x0, a.y(), x1 - x0, a.height()),
                       *namedColor(QString::fromLatin1(order[i]), level));
        }
        *levels = QStringLiteral("bars at %1%: %2").arg(level).arg(code(PercentToCode10(level)));
        return true;
    }
    // "RedW75" draws a red 75% window on black sized by the window percent; "RedF75" fills the
    // whole area.
    if (const auto m = colourPattern.match(w); m.hasMatch()) {
        const double level = m.captured(3).toDouble();
        const QColor c = *namedColor(m.captured(1), level);
        if (m.captured(2).compare(QLatin1String("F"), Qt::CaseInsensitive) == 0) {
            p.fillRect(a, c);
        } else {
            p.fillRect(a, black);
            p.fillRect(windowRect(a, v.windowPercent), c);
        }
        *levels = QStringLiteral("%1%: %2").arg(level).arg(code(PercentToCode10(level)));
        return true;
    }
    if (is(w, "UColorWin") || is(w, "UColorField")) {
        // All three user components must have been set, otherwise the colour is unknown.
        if (!v.colorR || !v.colorG || !v.colorB)
            return false;
        const QColor c = ScreenColor(*v.colorR, *v.colorG, *v.colorB);
        if (is(w, "UColorField")) {
            p.fillRect(a, c);
        } else {
            p.fillRect(a, black);
            p.fillRect(windowRect(a, v.windowPercent), c);
        }
        *levels = codes(*v.colorR, *v.colorG, *v.colorB);
        return true;
    }
    static const QRegularExpression grayField(QStringLiteral("^GF(\\d+)a?$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // "GF50a" and "GF50" both give a 50% field; "GFUser" has no digits and falls through to the
    // next test.
    if (const auto m = grayField.match(w); m.hasMatch()) {
        const int c = PercentToCode10(m.captured(1).toDouble());
        p.fillRect(a, grayCode(c));
        *levels = code(c);
        return true;
    }
    if (is(w, "GFUser")) {
        if (!v.field)
            return false;
        p.fillRect(a, grayCode(*v.field));
        *levels = code(*v.field);
        return true;
    }
    static const QRegularExpression grayWindow(QStringLiteral("^GS(\\d+)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto gw = grayWindow.match(w);
    if (gw.hasMatch() || is(w, "GSUser")) {
        const std::optional<GrayRange> range = grayRange(v);
        std::optional<int> window;
        if (gw.hasMatch() && range) {
            // GS10 to GS100 give steps 1 to 10, spread evenly from first to last: GS30 is 10 +
            // 90*2/9 = 30% under NormalGS and 1 + 9*2/9 = 3% under LowGS.
            const int step = gw.captured(1).toInt() / 10; // 1 to 10
            window = PercentToCode10(range->first + (range->last - range->first) * (step - 1) / 9);
        } else if (!gw.hasMatch()) {
            window = v.window;
        }
        // A recorded border wins over the range's default; without either the pattern is not
        // drawn.
        std::optional<int> border = v.border;
        if (!border && range)
            border = PercentToCode10(range->border);
        if (!window || !border)
            return false;
        p.fillRect(a, grayCode(*border));
        p.fillRect(windowRect(a, v.windowPercent), grayCode(*window));
        *levels = QStringLiteral("window %1, border %2").arg(code(*window), code(*border));
        return true;
    }
    if (is(w, "GSVert") || is(w, "GSHoriz")) {
        const std::optional<GrayRange> range = grayRange(v);
        if (!range)
            return false;
        const bool vertical = is(w, "GSVert");
        for (int i = 0; i <= 10; ++i) {
            // Bar 0 is at the zero level and bars 1 to 10 at the ten window levels: under NormalGS
            // they read 0, 10, 20 up to 100%.
            const double pc =
                i == 0 ? range->zero : range->first + (range->last - range->first) * (i - 1) / 9;
            QRect r;
            if (vertical) {
                const int x0 = a.x() + a.width() * i / 11, x1 = a.x() + a.width() * (i + 1) / 11;
                r = QRect(x0, a.y(), x1 - x0, a.height());
            } else {
                const int y0 = a.y() + a.height() * i / 11, y1 = a.y() + a.height() * (i + 1) / 11;
                r = QRect(a.x(), y0, a.width(), y1 - y0);
            }
            p.fillRect(r, grayCode(PercentToCode10(pc)));
        }
        *levels = QStringLiteral("11 steps, %1% to %2%").arg(range->zero).arg(range->last);
        return true;
    }
    const bool userChecker = is(w, "UCheckerBd") || is(w, "UInvChkerBd");
    if (userChecker || is(w, "CheckerBrd") || is(w, "InvChkerBrd")) {
        // The user boards need a recorded light level; the plain boards use 100% and 0%.
        if (userChecker && !v.checker)
            return false;
        const int light = userChecker ? *v.checker : PercentToCode10(100);
        const int dark = PercentToCode10(0);
        // The plain board starts with a light square at the top left, the inverse with a dark one.
        const bool inverse = is(w, "InvChkerBrd") || is(w, "UInvChkerBd");
        // The square count is at least 1, so a zero or negative size still draws one square.
        const int n = qMax(1, v.checkerSize);
        for (int row = 0; row < n; ++row) {
            for (int col = 0; col < n; ++col) {
                const int x0 = a.x() + a.width() * col / n, x1 = a.x() + a.width() * (col + 1) / n;
                const int y0 = a.y() + a.height() * row / n,
                          y1 = a.y() + a.height() * (row + 1) / n;
                // Even row+col gives a light square, and the comparison with `inverse` swaps light
                // and dark for the inverse boards.
                const bool lightSquare = ((row + col) % 2 == 0) != inverse;
                p.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), grayCode(lightSquare ? light : dark));
            }
        }
        *levels = QStringLiteral("%1x%1, light %2, dark %3").arg(n).arg(code(light), code(dark));
        return true;
    }
    // PLUGE on black: a below-black bar left of the centre, an above-black bar right of it.
    // The plain one uses -2% and +2%; the split-bar ones the 8-bit codes in their names.
    std::optional<std::pair<int, int>> pluge;
    // Split-bar values are 8-bit codes times 4 for 10-bit: PLUGE11-21 gives 44 and 84.
    if (is(w, "PLUGE0"))
        pluge = std::pair(PercentToCode10(-2), PercentToCode10(2));
    else if (is(w, "PLUGE11-21"))
        pluge = std::pair(11 * 4, 21 * 4);
    else if (is(w, "PLUGE6-26"))
        pluge = std::pair(6 * 4, 26 * 4);
    if (pluge) {
        p.fillRect(a, black);
        // Each bar is a twelfth of the width, a quarter of a bar from the centre: at width 1200
        // the bars span 475 to 575 and 625 to 725, over the middle half of the height.
        const int barW = a.width() / 12;
        const int x = a.x() + a.width() / 2;
        const int y = a.y() + a.height() / 4, h = a.height() / 2;
        p.fillRect(QRect(x - barW - barW / 4, y, barW, h), grayCode(pluge->first));
        p.fillRect(QRect(x + barW / 4, y, barW, h), grayCode(pluge->second));
        *levels = QStringLiteral("below black %1, above black %2")
                      .arg(code(pluge->first), code(pluge->second));
        return true;
    }
    // Patterns not handled above (overscan, crosshatch, bursts and others) count as not drawn.
    return false;
}

// The largest font up to `pixelSize` at which `text` fits `width`, so nothing is clipped.
QFont fittingFont(const QString &text, int pixelSize, int width) {
    QFont f;
    f.setPixelSize(qMax(6, pixelSize));
    // Shrinks one pixel at a time; at the 6-pixel floor the text may still be wider than `width`.
    while (f.pixelSize() > 6 && QFontMetrics(f).horizontalAdvance(text) > width)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

// Text on a dark band, readable over any pattern.
void writeBand(QPainter &p, const QString &text, const QRect &image, bool top) {
    const int margin = qMax(2, image.height() / 100);
    const QFont f = fittingFont(text, image.height() / 26, image.width() - 4 * margin);
    const QFontMetrics fm(f);
    const int bandH = fm.height() + 2 * margin;
    // The top band is only as wide as its text so less of the picture is covered; the bottom band
    // spans the full width.
    const QRect band(image.x(), top ? image.y() : image.bottom() + 1 - bandH,
                     top ? fm.horizontalAdvance(text) + 4 * margin : image.width(), bandH);
    // Alpha 170 of 255 darkens the pattern behind the text without hiding it.
    p.fillRect(band, QColor(0, 0, 0, 170));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(band.adjusted(2 * margin, 0, -margin, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

} // namespace

bool IsPatternDrawn(const GeneratorView &view) {
    // A throwaway 16x9 image gives the same drawn or not-drawn answer as a full render, at little
    // cost.
    QImage probe(16, 9, QImage::Format_RGB32);
    QPainter p(&probe);
    QString levels;
    return drawPattern(p, probe.rect(), view, &levels);
}

QImage RenderGeneratorPicture(const GeneratorView &view, int width) {
    width = qMax(16, width);
    // Height is width*9/16 with integer division: 1280 gives 720, and the minimum width of 16
    // gives 16x9.
    QImage image(width, width * 9 / 16, QImage::Format_RGB32);
    QPainter p(&image);
    QString levels;
    if (!drawPattern(p, image.rect(), view, &levels))
        p.fillRect(image.rect(), NeutralGray());
    return image;
}

QImage RenderGeneratorView(const GeneratorView &view, int width) {
    width = qMax(16, width);
    QImage image(width, width * 9 / 16, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect r = image.rect();
    QString levels;
    if (drawPattern(p, r, view, &levels)) {
        writeBand(p, view.pattern + QStringLiteral("   ") + levels, r, true);
    } else {
        p.fillRect(r, NeutralGray());
        const QString note =
            QStringLiteral("(not drawn: the command words do not define its look)");
        QFont big = fittingFont(view.pattern, r.height() / 8, r.width() * 9 / 10);
        QFont small = fittingFont(note, r.height() / 26, r.width() * 9 / 10);
        const int bigH = QFontMetrics(big).height(), smallH = QFontMetrics(small).height();
        const int y = r.center().y() - (bigH + smallH) / 2;
        p.setPen(Qt::black);
        p.setFont(big);
        p.drawText(QRect(0, y, r.width(), bigH), Qt::AlignCenter, view.pattern);
        p.setFont(small);
        p.drawText(QRect(0, y + bigH, r.width(), smallH), Qt::AlignCenter, note);
    }
    // The 4:2:2 bit depth is shown in place of the deep-colour depth only when the output is
    // YCbCr422 and a 4:2:2 depth was recorded.
    QString signal =
        QStringLiteral("%1 %2   Output %3   %4   Channels %5   %6   %7")
            .arg(view.format, view.frameRate, view.output,
                 is(view.output, "YCbCr422") && !view.depth422.isEmpty() ? view.depth422
                                                                         : view.depth,
                 view.channels, view.gray2Color, view.range);
    writeBand(p, signal, r, false);
    return image;
}
