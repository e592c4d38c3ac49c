#pragma once

// One chart on the screen: axes, legend, hover and selection with the mouse and the keyboard,
// an accessible description of its figures, and a table model of the same data. What it draws
// follows the data's kind (luminance, gamma, RGB balance, ΔE2000 bars, u′v′ diagram).
#include "measureview/ChartData.h"
#include "measureview/ChartPainter.h"

#include <QWidget>

class ChartTableModel;

class ChartWidget : public QWidget {
    Q_OBJECT
public:
    explicit ChartWidget(QWidget *parent = nullptr);

    void setChartData(const ChartData &data);
    const ChartData &chartData() const { return data_; }
    // Luminance on a log axis; the other charts ignore it.
    void setLogScale(bool on);
    bool logScale() const { return view_.logScale; }

    // Selects a point (-1, -1: none); out-of-range points select nothing.
    void setSelection(int series, int step);
    int selectedSeries() const { return view_.series; }
    int selectedStep() const { return view_.step; }
    // The selected point's text, as the info line shows it; empty with no selection.
    QString selectedText() const;

    ChartTableModel *tableModel() const { return table_; }
    // Laid out for the widget's current size, shown or not.
    const ChartLayout &chartLayout() const;
    std::optional<ChartHit> pointAt(QPointF pos) const;

    // The export's and the report's way to the same picture.
    QImage toImage(QSize size, qreal ratio = 1.0) const;
    bool savePng(const QString &path, QSize size, qreal ratio, QString *error) const;
    void paintTo(QPainter &painter, const QRectF &bounds) const;

    QSize minimumSizeHint() const override { return kChartMinimumSize; }
    QSize sizeHint() const override { return {640, 420}; }

signals:
    // Hover or selection moved; the text of the point now shown (empty: none).
    void pointShown(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout() const;
    void setHover(int series, int step);
    void updateAccessibleTexts();
    // The next series with points, in `direction`, from the selected one.
    int nextSeries(int from, int direction) const;

    ChartData data_;
    ChartView view_;
    mutable ChartLayout layout_;
    ChartTableModel *table_;
};
