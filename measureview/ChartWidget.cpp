#include "measureview/ChartWidget.h"

#include "measureview/ChartRules.h"
#include "measureview/ChartTableModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

ChartWidget::ChartWidget(QWidget *parent) : QWidget(parent), table_(new ChartTableModel(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(kChartMinimumSize);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
    relayout();
    updateAccessibleTexts();
}

void ChartWidget::setChartData(const ChartData &data) {
    data_ = data;
    table_->setChartData(data_);
    // A run adds readings one by one: the selection stays where it was while it still exists.
    if (view_.series >= data_.series.size() || view_.series < 0 ||
        view_.step >= data_.series[view_.series].points.size())
        view_.series = view_.step = -1;
    view_.hoverSeries = view_.hoverStep = -1;
    relayout();
    updateAccessibleTexts();
    update();
    // The selected step may just have been read.
    if (view_.series >= 0)
        emit pointShown(selectedText());
}

void ChartWidget::setLogScale(bool on) {
    if (view_.logScale == on)
        return;
    view_.logScale = on;
    relayout();
    update();
}

void ChartWidget::setSelection(int series, int step) {
    if (series < 0 || series >= data_.series.size() || step < 0 ||
        step >= data_.series[series].points.size())
        series = step = -1;
    if (series == view_.series && step == view_.step)
        return;
    view_.series = series;
    view_.step = step;
    relayout();
    updateAccessibleTexts();
    update();
    emit pointShown(selectedText());
}

QString ChartWidget::selectedText() const {
    return PointText(data_, view_.series, view_.step);
}

std::optional<ChartHit> ChartWidget::pointAt(QPointF pos) const {
    return HitTest(data_, chartLayout(), pos);
}

QImage ChartWidget::toImage(QSize size, qreal ratio) const {
    return RenderChart(data_, size, ratio, view_.logScale, font());
}

bool ChartWidget::savePng(const QString &path, QSize size, qreal ratio, QString *error) const {
    return SaveChartPng(data_, path, size, ratio, view_.logScale, error);
}

void ChartWidget::paintTo(QPainter &painter, const QRectF &bounds) const {
    ChartView view;
    view.logScale = view_.logScale;
    view.infoLine = false;
    PaintChart(painter, bounds, data_, view, font(), palette());
}

void ChartWidget::relayout() const {
    layout_ = LayoutChart(data_, view_, QRectF(rect()), font());
}

const ChartLayout &ChartWidget::chartLayout() const {
    // A hidden widget is resized without a resize event.
    if (layout_.bounds != QRectF(rect()))
        relayout();
    return layout_;
}

void ChartWidget::setHover(int series, int step) {
    if (series == view_.hoverSeries && step == view_.hoverStep)
        return;
    view_.hoverSeries = series;
    view_.hoverStep = step;
    relayout();
    update();
    emit pointShown(series >= 0 ? PointText(data_, series, step) : selectedText());
}

void ChartWidget::updateAccessibleTexts() {
    setAccessibleName(data_.title.isEmpty() ? QStringLiteral("Chart") : data_.title);
    // The selected point first: moving it with the arrow keys is then announced.
    const QString selected = selectedText();
    const QString figures = DescribeChart(data_);
    setAccessibleDescription(selected.isEmpty() ? figures
                                                : QStringLiteral("Selected: ") + selected +
                                                      QStringLiteral(". ") + figures);
}

int ChartWidget::nextSeries(int from, int direction) const {
    const int n = int(data_.series.size());
    for (int k = 1; k <= n; ++k) {
        const int s = ((from + direction * k) % n + n) % n;
        if (!data_.series[s].points.isEmpty())
            return s;
    }
    return -1;
}

void ChartWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    view_.focused = hasFocus();
    PaintChart(painter, data_, view_, chartLayout(), font(), palette());
}

void ChartWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ChartWidget::mouseMoveEvent(QMouseEvent *event) {
    const std::optional<ChartHit> hit = pointAt(event->position());
    setHover(hit ? hit->series : -1, hit ? hit->step : -1);
    if (hit)
        QToolTip::showText(event->globalPosition().toPoint(),
                           PointText(data_, hit->series, hit->step), this);
    else
        QToolTip::hideText();
}

void ChartWidget::mousePressEvent(QMouseEvent *event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<ChartHit> hit = pointAt(event->position());
    if (hit)
        setSelection(hit->series, hit->step);
}

void ChartWidget::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    setHover(-1, -1);
}

void ChartWidget::keyPressEvent(QKeyEvent *event) {
    int series = view_.series;
    int step = view_.step;
    if (series < 0) {
        // The first key picks the first measured point and goes no further.
        series = nextSeries(-1, 1);
        if (series < 0 || !(event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                            event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                            event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
            QWidget::keyPressEvent(event);
            return;
        }
        setSelection(series,
                     event->key() == Qt::Key_End ? int(data_.series[series].points.size()) - 1 : 0);
        return;
    }
    const int last = int(data_.series[series].points.size()) - 1;
    switch (event->key()) {
    case Qt::Key_Left:
        step = std::max(0, step - 1);
        break;
    case Qt::Key_Right:
        step = std::min(last, step + 1);
        break;
    case Qt::Key_Home:
        step = 0;
        break;
    case Qt::Key_End:
        step = last;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        series = nextSeries(series, event->key() == Qt::Key_Up ? -1 : 1);
        step = std::min(step, int(data_.series[series].points.size()) - 1);
        break;
    case Qt::Key_Escape:
        series = step = -1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    setSelection(series, step);
}

void ChartWidget::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    update();
}

void ChartWidget::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
}

void ChartWidget::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        relayout();
        update();
    }
}
