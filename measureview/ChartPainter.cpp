#include "measureview/ChartPainter.h"

#include "measureview/CieData.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

bool IsBars(const ChartData &data) {
    return data.kind == ChartKind::DeltaE;
}
bool IsDiagram(const ChartData &data) {
    return data.kind == ChartKind::Chromaticity;
}
bool UsesLog(const ChartData &data, const ChartView &view) {
    return view.logScale && data.kind == ChartKind::Luminance;
}
bool HasValue(const ChartPoint &p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

QFont BoldFont(QFont font) {
    font.setBold(true);
    return font;
}

// Decimals that show every tick of a step apart ("0.25" not "0.3").
int TickDecimals(const QVector<double> &ticks) {
    if (ticks.size() < 2)
        return 2;
    const double step = std::fabs(ticks[1] - ticks[0]);
    if (!(step > 0))
        return 2;
    int d = std::max(0, -int(std::floor(std::log10(step) + 1e-9)));
    while (d < 6 &&
           std::fabs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) > 1e-6)
        ++d;
    return d;
}

QString TickText(double v, int decimals, const QString &unit) {
    const QString s = FormatValue(v, decimals);
    return unit.isEmpty() ? s : s + QLatin1Char(' ') + unit;
}

QString LogTickText(double v) {
    return FormatValue(v, std::max(0, -int(std::floor(std::log10(v) + 1e-9))));
}

struct LegendItem {
    QString text;
    LegendEntry::Swatch swatch;
    QColor color;
};

QVector<LegendItem> LegendItems(const ChartData &data) {
    QVector<LegendItem> items;
    if (IsBars(data)) {
        items << LegendItem{QStringLiteral("below 1"), LegendEntry::Box, DeltaEColor(0.5)}
              << LegendItem{QStringLiteral("1 to 3"), LegendEntry::Box, DeltaEColor(2)}
              << LegendItem{QStringLiteral("3 and above"), LegendEntry::Box, DeltaEColor(4)};
        return items;
    }
    for (const ChartSeries &s : data.series) {
        if (s.name.isEmpty())
            continue;
        LegendEntry::Swatch swatch =
            s.role == SeriesRole::Target ? LegendEntry::DashedLine : LegendEntry::Line;
        if (IsDiagram(data))
            swatch = s.role == SeriesRole::Target ? LegendEntry::Ring : LegendEntry::Dot;
        items << LegendItem{s.name, swatch, s.color};
    }
    if (IsDiagram(data))
        items << LegendItem{QStringLiteral("Rec.709"), LegendEntry::Line, QColor()}
              << LegendItem{QStringLiteral("D65"), LegendEntry::Cross, QColor()};
    return items;
}

double Pen(const ChartLayout &layout) {
    return std::max(1.0, layout.lineHeight / 14.0);
}

// The bar's width: most of the room between neighbouring steps, never wider than a few lines.
double BarWidth(const ChartData &data, const ChartLayout &layout) {
    const int n = std::max(1, int(data.steps.size()));
    const double room = layout.plot.width() / n;
    return std::max(1.0, std::min(room * 0.7, layout.lineHeight * 2.5));
}

} // namespace

QPointF ChartLayout::map(double vx, double vy) const {
    auto frac = [](double v, const AxisRange &r) {
        double f;
        if (r.log) {
            const double lo = std::log10(r.lo), hi = std::log10(r.hi);
            f = v > 0 ? (std::log10(v) - lo) / (hi - lo) : 0.0;
        } else {
            f = (v - r.lo) / (r.hi - r.lo);
        }
        return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
    };
    return {plot.left() + frac(vx, x) * plot.width(), plot.bottom() - frac(vy, y) * plot.height()};
}

ChartLayout LayoutChart(const ChartData &data, const ChartView &view, const QRectF &bounds,
                        const QFont &font, QPaintDevice *device) {
    ChartLayout L;
    L.bounds = bounds;
    const QFont bold = BoldFont(font);
    const QFontMetricsF fm = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
    const QFontMetricsF fmb = device ? QFontMetricsF(bold, device) : QFontMetricsF(bold);
    const double lh = std::ceil(std::max(fm.height(), fmb.height()));
    const double pad = std::ceil(lh * 0.5);
    L.lineHeight = lh;
    const QRectF inner = bounds.adjusted(pad, pad, -pad, -pad);
    auto add = [&](ChartLabel::Role role, const QString &text, const QRectF &rect,
                   bool vertical = false) {
        L.labels << ChartLabel{role, text, rect, vertical};
    };
    auto elide = [&](const QString &text, double width, const QFontMetricsF &m) {
        return m.elidedText(text, Qt::ElideRight, std::max(0.0, width));
    };

    // Title, then the legend flowing in rows under it.
    const QString title =
        elide(UsesLog(data, view) ? data.title + QStringLiteral(" (log scale)") : data.title,
              inner.width(), fmb);
    add(ChartLabel::Title, title,
        QRectF(inner.left(), inner.top(), fmb.horizontalAdvance(title), lh));
    double top = inner.top() + lh + pad * 0.5;
    const double swatchW = std::ceil(lh * 1.6), gap = std::ceil(lh * 0.25);
    double cx = inner.left();
    int rows = 0;
    for (const LegendItem &item : LegendItems(data)) {
        const double room = inner.width() - swatchW - gap;
        const QString text = elide(item.text, room, fm);
        const double w = swatchW + gap + fm.horizontalAdvance(text);
        if (rows == 0 || cx + w > inner.right() + 0.5) {
            if (rows > 0)
                top += lh;
            ++rows;
            cx = inner.left();
        }
        L.legend << LegendEntry{item.swatch, item.color, QRectF(cx, top, swatchW, lh)};
        add(ChartLabel::Legend, text, QRectF(cx + swatchW + gap, top, w - swatchW - gap, lh));
        cx += w + pad;
    }
    if (rows > 0)
        top += lh + pad * 0.5;

    double bottom = inner.bottom();
    if (view.infoLine)
        bottom -= lh + pad * 0.5;
    const double xTitleTop = bottom - lh;
    const double xTickTop = xTitleTop - lh;
    // Tick labels of both axes meet at the lower left corner: the x row starts below the lowest
    // y label's half height.
    const double plotBottom = xTickTop - std::ceil(lh * 0.5) - 2;
    const double plotTop = top + std::ceil(lh * 0.5);
    const double plotH = std::max(1.0, plotBottom - plotTop);

    // The y axis: its ticks decide the left margin.
    L.y = ValueRange(data, UsesLog(data, view));
    const int maxY = std::max(2, int(plotH / (lh * 1.6)) + 1);
    int yDecimals = 0;
    if (L.y.log) {
        L.yTicks = LogTicks(L.y.lo, L.y.hi, maxY);
    } else if (IsDiagram(data)) {
        // The diagram's range is fixed: ticks past it would be drawn at its edge.
        for (double t : NiceTicks(L.y.lo, L.y.hi, std::min(maxY, 7)))
            if (t >= L.y.lo - 1e-9 && t <= L.y.hi + 1e-9)
                L.yTicks << t;
        yDecimals = TickDecimals(L.yTicks);
    } else {
        L.yTicks = NiceTicks(L.y.lo, L.y.hi, maxY, &L.y);
        yDecimals = TickDecimals(L.yTicks);
    }
    QStringList yTexts;
    double yLabelW = 0;
    for (double t : L.yTicks) {
        yTexts << (L.y.log ? LogTickText(t) : FormatValue(t, yDecimals));
        yLabelW = std::max(yLabelW, fm.horizontalAdvance(yTexts.last()));
    }
    const double tickGap = std::ceil(lh * 0.25);
    double left = inner.left() + lh + pad * 0.5 + yLabelW + tickGap;

    double refW = 0;
    for (const ReferenceLine &r : data.references)
        if (!r.label.isEmpty())
            refW = std::max(refW, fm.horizontalAdvance(r.label) + tickGap * 2);

    // The x axis: as many ticks as fit apart; the end labels must stay inside the bounds.
    L.x = StepRange(data);
    double right = inner.right();
    QStringList xTexts;
    auto fitXTicks = [&](double minLeft, double maxRight, bool fixedEnds) {
        for (int maxX = 11; maxX >= 2; --maxX) {
            QVector<double> ticks;
            for (double t : NiceTicks(L.x.lo, L.x.hi, maxX))
                if (t >= L.x.lo - 1e-9 && t <= L.x.hi + 1e-9)
                    ticks << t;
            const int dec = TickDecimals(ticks);
            QStringList texts;
            double w = 0;
            for (double t : ticks) {
                texts << TickText(t, dec, data.xUnit);
                w = std::max(w, fm.horizontalAdvance(texts.last()));
            }
            const double l = fixedEnds ? minLeft : std::max(minLeft, inner.left() + w / 2);
            const double r = fixedEnds ? maxRight : inner.right() - std::max(w / 2, refW);
            double spacing = HUGE_VAL;
            for (int i = 1; i < ticks.size(); ++i)
                spacing =
                    std::min(spacing, (ticks[i] - ticks[i - 1]) / (L.x.hi - L.x.lo) * (r - l));
            L.xTicks = ticks;
            xTexts = texts;
            left = l;
            right = r;
            if (spacing >= w + lh * 0.75)
                break;
        }
    };
    fitXTicks(left, inner.right(), false);
    L.plot = QRectF(QPointF(left, plotTop), QPointF(std::max(left + 1, right), plotTop + plotH));
    if (IsDiagram(data)) {
        // Equal scales on both axes, or the diagram's shapes are wrong; the narrower plot may
        // hold fewer ticks.
        const double perUnit =
            std::min(L.plot.width() / (L.x.hi - L.x.lo), L.plot.height() / (L.y.hi - L.y.lo));
        const QSizeF size((L.x.hi - L.x.lo) * perUnit, (L.y.hi - L.y.lo) * perUnit);
        L.plot = QRectF(QPointF(L.plot.center().x() - size.width() / 2, L.plot.top()), size);
        fitXTicks(L.plot.left(), L.plot.right(), true);
    }

    for (int i = 0; i < L.yTicks.size(); ++i) {
        const double y = L.map(L.x.lo, L.yTicks[i]).y();
        add(ChartLabel::Tick, yTexts[i],
            QRectF(L.plot.left() - tickGap - yLabelW, y - lh / 2, yLabelW, lh));
    }
    for (int i = 0; i < L.xTicks.size(); ++i) {
        const double x = L.map(L.xTicks[i], L.y.lo).x();
        const double w = fm.horizontalAdvance(xTexts[i]);
        add(ChartLabel::Tick, xTexts[i], QRectF(x - w / 2, xTickTop, w, lh));
    }
    for (const ReferenceLine &r : data.references) {
        if (r.label.isEmpty() || r.value < L.y.lo || r.value > L.y.hi)
            continue;
        const double y = L.map(L.x.lo, r.value).y();
        const QRectF rect(L.plot.right() + tickGap, y - lh / 2, fm.horizontalAdvance(r.label), lh);
        bool clash = false;
        for (const ChartLabel &l : L.labels)
            clash = clash || (l.role == ChartLabel::Reference && l.rect.intersects(rect));
        if (!clash)
            add(ChartLabel::Reference, r.label, rect);
    }

    const QString xTitle = elide(data.xTitle, L.plot.width(), fm);
    const double xTitleW = fm.horizontalAdvance(xTitle);
    add(ChartLabel::AxisTitle, xTitle,
        QRectF(L.plot.center().x() - xTitleW / 2, xTitleTop, xTitleW, lh));
    const QString yTitle = elide(data.yTitle, L.plot.height(), fm);
    const double yTitleW = fm.horizontalAdvance(yTitle);
    add(ChartLabel::AxisTitle, yTitle,
        QRectF(L.plot.left() - tickGap - yLabelW - pad * 0.5 - lh,
               L.plot.center().y() - yTitleW / 2, lh, yTitleW),
        true);

    if (!data.hasReadings()) {
        const QString text = QStringLiteral("No readings");
        const double w = fm.horizontalAdvance(text);
        add(ChartLabel::Empty, text,
            QRectF(L.plot.center().x() - w / 2, L.plot.center().y() - lh / 2, w, lh));
    }
    if (view.infoLine) {
        const int series = view.hoverSeries >= 0 ? view.hoverSeries : view.series;
        const int step = view.hoverSeries >= 0 ? view.hoverStep : view.step;
        QString text = PointText(data, series, step);
        if (text.isEmpty() && data.hasReadings())
            text = QStringLiteral("Point at a reading or use the arrow keys to see it");
        text = elide(text, inner.width(), fm);
        add(ChartLabel::Info, text,
            QRectF(inner.left(), inner.bottom() - lh, fm.horizontalAdvance(text), lh));
    }
    return L;
}

std::optional<QPointF> PointPosition(const ChartData &data, const ChartLayout &layout, int series,
                                     int step) {
    if (series < 0 || series >= data.series.size() || step < 0 ||
        step >= data.series[series].points.size())
        return std::nullopt;
    const ChartPoint &p = data.series[series].points[step];
    if (!HasValue(p))
        return std::nullopt;
    if (IsBars(data))
        return layout.map(p.x, std::max(p.y, layout.y.lo));
    return layout.map(p.x, p.y);
}

std::optional<ChartHit> HitTest(const ChartData &data, const ChartLayout &layout, QPointF pos) {
    const double radius = std::max(8.0, layout.lineHeight * 0.6);
    std::optional<ChartHit> best;
    double bestDistance = radius;
    const double barW = BarWidth(data, layout);
    for (int s = 0; s < data.series.size(); ++s) {
        for (int i = 0; i < data.series[s].points.size(); ++i) {
            const std::optional<QPointF> at = PointPosition(data, layout, s, i);
            if (!at)
                continue;
            double distance = std::hypot(pos.x() - at->x(), pos.y() - at->y());
            if (IsBars(data) && std::fabs(pos.x() - at->x()) <= barW / 2 &&
                pos.y() >= at->y() - 2 && pos.y() <= layout.plot.bottom())
                distance = 0;
            if (distance < bestDistance || (distance == 0 && !best)) {
                bestDistance = distance;
                best = ChartHit{s, i};
            }
        }
    }
    return best;
}

void PaintChart(QPainter &painter, const ChartData &data, const ChartView &view,
                const ChartLayout &L, const QFont &font, const QPalette &palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double pw = Pen(L);
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    auto colour = [&](const QColor &c) { return c.isValid() ? c : text; };
    QColor grid = text;
    grid.setAlphaF(0.12);
    QColor axis = text;
    axis.setAlphaF(0.55);
    painter.fillRect(L.bounds, base);

    // Grid and frame.
    painter.setPen(QPen(grid, pw));
    for (double t : L.yTicks) {
        const double y = L.map(L.x.lo, t).y();
        painter.drawLine(QPointF(L.plot.left(), y), QPointF(L.plot.right(), y));
    }
    for (double t : L.xTicks) {
        const double x = L.map(t, L.y.lo).x();
        painter.drawLine(QPointF(x, L.plot.top()), QPointF(x, L.plot.bottom()));
    }
    painter.setPen(QPen(axis, pw));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(L.plot);

    painter.save();
    painter.setClipRect(L.plot.adjusted(-pw * 4, -pw * 4, pw * 4, pw * 4));
    const bool log = UsesLog(data, view);
    const double dot = std::max(2.0, L.lineHeight * 0.18);

    if (IsDiagram(data)) {
        QPolygonF locus;
        for (const QPointF &xy : SpectralLocusXy()) {
            const QPointF uv = UvFromXy(xy);
            locus << L.map(uv.x(), uv.y());
        }
        QColor fill = text;
        fill.setAlphaF(0.05);
        painter.setBrush(fill);
        painter.setPen(QPen(axis, pw * 1.2));
        painter.drawPolygon(locus);
        QPolygonF gamut;
        for (const QPointF &xy : Rec709PrimariesXy()) {
            const QPointF uv = UvFromXy(xy);
            gamut << L.map(uv.x(), uv.y());
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(text, pw));
        painter.drawPolygon(gamut);
        const QPointF d65uv = UvFromXy(D65Xy());
        const QPointF d65 = L.map(d65uv.x(), d65uv.y());
        painter.setPen(QPen(text, pw));
        painter.drawLine(d65 - QPointF(dot * 2, 0), d65 + QPointF(dot * 2, 0));
        painter.drawLine(d65 - QPointF(0, dot * 2), d65 + QPointF(0, dot * 2));
    }

    for (const ReferenceLine &r : data.references) {
        if (r.value < L.y.lo || r.value > L.y.hi)
            continue;
        const double y = L.map(L.x.lo, r.value).y();
        painter.setPen(QPen(axis, pw, Qt::DashLine));
        painter.drawLine(QPointF(L.plot.left(), y), QPointF(L.plot.right(), y));
    }

    if (IsBars(data)) {
        const double w = BarWidth(data, L);
        const double zero = L.map(L.x.lo, std::max(0.0, L.y.lo)).y();
        painter.setPen(Qt::NoPen);
        for (const ChartSeries &s : data.series)
            for (const ChartPoint &p : s.points) {
                if (!HasValue(p))
                    continue;
                const QPointF top = L.map(p.x, p.y);
                painter.setBrush(DeltaEColor(p.y));
                painter.drawRect(QRectF(QPointF(top.x() - w / 2, std::min(top.y(), zero)),
                                        QPointF(top.x() + w / 2, std::max(top.y(), zero))));
            }
    } else if (IsDiagram(data)) {
        // A thin line from each target to its reading shows the error's direction.
        if (data.series.size() >= 2) {
            painter.setPen(QPen(axis, pw));
            const ChartSeries &m = data.series[0];
            const ChartSeries &t = data.series[1];
            for (int i = 0; i < std::min(m.points.size(), t.points.size()); ++i)
                if (HasValue(m.points[i]) && HasValue(t.points[i]))
                    painter.drawLine(L.map(t.points[i].x, t.points[i].y),
                                     L.map(m.points[i].x, m.points[i].y));
        }
        for (const ChartSeries &s : data.series)
            for (const ChartPoint &p : s.points) {
                if (!HasValue(p))
                    continue;
                const QPointF at = L.map(p.x, p.y);
                if (s.role == SeriesRole::Target) {
                    painter.setPen(QPen(colour(s.color), pw * 1.3));
                    painter.setBrush(Qt::NoBrush);
                    painter.drawEllipse(at, dot * 2, dot * 2);
                } else {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(colour(s.color));
                    painter.drawEllipse(at, dot * 1.4, dot * 1.4);
                }
            }
    } else {
        for (int order = 0; order < 2; ++order) {
            // Targets first, so the readings are drawn over them.
            for (const ChartSeries &s : data.series) {
                if ((s.role == SeriesRole::Target) != (order == 0))
                    continue;
                const bool target = s.role == SeriesRole::Target;
                QPen pen(colour(s.color), pw * (target ? 1.3 : 1.8),
                         target ? Qt::DashLine : Qt::SolidLine);
                pen.setCapStyle(Qt::FlatCap);
                pen.setJoinStyle(Qt::RoundJoin);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                QPolygonF run;
                auto flush = [&] {
                    if (run.size() > 1)
                        painter.drawPolyline(run);
                    run.clear();
                };
                QPolygonF below; // readings a log axis cannot show: held at its floor
                for (const ChartPoint &p : s.points) {
                    if (!HasValue(p) || (log && !ShownOnLog(p.y))) {
                        flush();
                        if (HasValue(p) && !target)
                            below << L.map(p.x, L.y.lo);
                        continue;
                    }
                    run << L.map(p.x, p.y);
                }
                flush();
                if (target)
                    continue;
                // Markers only while they stay apart.
                const bool markers = s.points.size() <= std::max(2.0, L.plot.width() / (dot * 4));
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour(s.color));
                if (markers)
                    for (const ChartPoint &p : s.points)
                        if (HasValue(p) && (!log || ShownOnLog(p.y)))
                            painter.drawEllipse(L.map(p.x, p.y), dot, dot);
                painter.setPen(QPen(colour(s.color), pw));
                painter.setBrush(base);
                for (const QPointF &at : below) {
                    const double h = dot * 2;
                    painter.drawPolygon(
                        QPolygonF{at + QPointF(-h, -h * 1.6), at + QPointF(h, -h * 1.6), at});
                }
            }
        }
    }

    // Selection and hover rings.
    auto ring = [&](int series, int step, const QColor &color) {
        const std::optional<QPointF> at = PointPosition(data, L, series, step);
        if (!at)
            return;
        painter.setPen(QPen(color, pw * 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(*at, dot * 3, dot * 3);
    };
    QColor hover = palette.color(QPalette::Highlight);
    hover.setAlphaF(0.5);
    ring(view.hoverSeries, view.hoverStep, hover);
    ring(view.series, view.step, palette.color(QPalette::Highlight));
    painter.restore();

    // Legend swatches.
    for (const LegendEntry &e : L.legend) {
        const QRectF r = e.rect;
        const QPointF c = r.center();
        QPen pen(colour(e.color), pw * 1.8,
                 e.swatch == LegendEntry::DashedLine ? Qt::DashLine : Qt::SolidLine);
        painter.setBrush(Qt::NoBrush);
        switch (e.swatch) {
        case LegendEntry::Line:
        case LegendEntry::DashedLine:
            painter.setPen(pen);
            painter.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
            break;
        case LegendEntry::Box:
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour(e.color));
            painter.drawRect(
                QRectF(r.left(), r.top() + r.height() * 0.2, r.width(), r.height() * 0.6));
            break;
        case LegendEntry::Dot:
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour(e.color));
            painter.drawEllipse(c, dot * 1.4, dot * 1.4);
            break;
        case LegendEntry::Ring:
            painter.setPen(QPen(colour(e.color), pw * 1.3));
            painter.drawEllipse(c, dot * 2, dot * 2);
            break;
        case LegendEntry::Cross:
            painter.setPen(QPen(colour(e.color), pw));
            painter.drawLine(c - QPointF(dot * 2, 0), c + QPointF(dot * 2, 0));
            painter.drawLine(c - QPointF(0, dot * 2), c + QPointF(0, dot * 2));
            break;
        }
    }

    // Texts.
    for (const ChartLabel &l : L.labels) {
        painter.setFont(l.role == ChartLabel::Title ? BoldFont(font) : font);
        QColor c = text;
        if (l.role == ChartLabel::Tick || l.role == ChartLabel::Reference)
            c.setAlphaF(0.8);
        if (l.role == ChartLabel::Info && view.series < 0 && view.hoverSeries < 0)
            c.setAlphaF(0.6);
        painter.setPen(c);
        if (l.vertical) {
            painter.save();
            painter.translate(l.rect.center());
            painter.rotate(-90);
            const QRectF r(-l.rect.height() / 2, -l.rect.width() / 2, l.rect.height(),
                           l.rect.width());
            painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, l.text);
            painter.restore();
        } else {
            const int align = l.role == ChartLabel::Tick && l.rect.right() < L.plot.left()
                                  ? Qt::AlignRight | Qt::AlignVCenter
                                  : Qt::AlignLeft | Qt::AlignVCenter;
            painter.drawText(l.rect, align | Qt::TextSingleLine | Qt::TextDontClip, l.text);
        }
    }
    if (view.focused) {
        QPen pen(palette.color(QPalette::Highlight), pw, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(L.bounds.adjusted(pw, pw, -pw, -pw));
    }
    painter.restore();
}

void PaintChart(QPainter &painter, const QRectF &bounds, const ChartData &data,
                const ChartView &view, const QFont &font, const QPalette &palette) {
    const ChartLayout layout = LayoutChart(data, view, bounds, font, painter.device());
    PaintChart(painter, data, view, layout, font, palette);
}

QImage RenderChart(const ChartData &data, QSize size, qreal ratio, bool logScale,
                   const QFont &font) {
    size = size.expandedTo(QSize(1, 1));
    ratio = std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    ChartView view;
    view.logScale = logScale;
    view.infoLine = false;
    QPalette palette;
    // An exported chart is read on paper and in documents: dark text on white, whatever the
    // desktop's theme.
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    PaintChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), data, view, font, palette);
    return image;
}

bool SaveChartPng(const ChartData &data, const QString &path, QSize size, qreal ratio,
                  bool logScale, QString *error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!RenderChart(data, size, ratio, logScale).save(&file, "PNG")) {
        file.cancelWriting();
        if (error)
            *error = QStringLiteral("The image could not be written.");
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
