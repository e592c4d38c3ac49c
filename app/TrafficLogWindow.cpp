#include "app/TrafficLogWindow.h"

#include "platform/LowLatency.h"
#include "platform/Platform.h"
#include "protocol/WordCheck.h"
#include "session/TrafficLog.h"
#include "widgets/WindowKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Draws a cell's text once laid out: a following log repaints its visible rows every batch,
// and the stock delegate shapes each cell's text several times per paint. Words, replies,
// ports, outcomes and origins repeat from row to row, so their layouts are kept; times and
// round trips are new in every row and drawn directly. Background, selection and focus are
// the style's, unchanged.
class LogCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (text.isEmpty())
            return;

        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                               .adjusted(margin, 0, -margin, 0);
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active)
                                               ? QPalette::Normal
                                               : QPalette::Inactive;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected)
                                                     ? QPalette::HighlightedText
                                                     : QPalette::Text));
        painter->setClipRect(area);
        const int column = index.column();
        const bool repeats =
            column != TrafficLogModel::TimeColumn && column != TrafficLogModel::MsColumn;
        const QStaticText *laidOut = repeats ? layoutOf(text, opt.font) : nullptr;
        if (laidOut && laidOut->size().width() <= area.width()) {
            const QSizeF size = laidOut->size();
            const qreal x = (opt.displayAlignment & Qt::AlignRight)
                                ? area.right() + 1 - size.width()
                                : area.left();
            painter->drawStaticText(QPointF(x, area.top() + (area.height() - size.height()) / 2),
                                    *laidOut);
        } else {
            const QString shown = opt.fontMetrics.elidedText(text, Qt::ElideRight, area.width());
            painter->drawText(area, int(opt.displayAlignment) | Qt::TextSingleLine, shown);
        }
        painter->restore();
    }

private:
    const QStaticText *layoutOf(const QString &text, const QFont &font) const {
        if (font != font_) {
            cache_.clear();
            font_ = font;
        }
        auto it = cache_.find(text);
        if (it == cache_.end()) {
            if (cache_.size() >= kMaxCached) // replies may all differ: keep the memory bounded
                cache_.clear();
            QStaticText laidOut(text);
            laidOut.setTextFormat(Qt::PlainText);
            laidOut.prepare(QTransform(), font);
            it = cache_.insert(text, laidOut);
        }
        return &it.value();
    }

    static constexpr int kMaxCached = 2048;
    mutable QHash<QString, QStaticText> cache_;
    mutable QFont font_;
};

// The row numbers' column. The stock header measures the labels of 200 rows every time rows
// come or go, which a following log does every batch; the widest label has as many digits as
// the row count, so the width is measured once per digit count.
class RowNumberHeader : public QHeaderView {
public:
    explicit RowNumberHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}

    QSize sizeHint() const override {
        const int rows = model() ? model()->rowCount() : 0;
        const int digits = int(QString::number(qMax(rows, 1)).size());
        if (digits != measuredDigits_) {
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            opt.section = 0;
            opt.text = QString(digits, QLatin1Char('8'));
            opt.fontMetrics = fontMetrics();
            const QSize text = fontMetrics().size(0, opt.text);
            measured_ = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, text, this);
            measuredDigits_ = digits;
        }
        return QSize(measured_.width(), defaultSectionSize());
    }

private:
    mutable int measuredDigits_ = 0;
    mutable QSize measured_;
};
} // namespace

TrafficLogWindow::TrafficLogWindow(TrafficLogModel *log, Dialogs *dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window), log_(log), dialogs_(dialogs) {
    setObjectName(QStringLiteral("TrafficLogWindow"));
    setWindowTitle(QStringLiteral("Traffic Log"));

    batcher_ = new TrafficLogBatcher(log_, this);
    filter_ = new TrafficLogFilter(this);
    filter_->setSourceModel(batcher_);

    filterText_ = new QLineEdit(this);
    filterText_->setObjectName(QStringLiteral("TrafficLogFilterText"));
    filterText_->setPlaceholderText(QStringLiteral("Filter word or reply"));
    filterText_->setClearButtonEnabled(true);
    outcomeFilter_ = new QComboBox(this);
    outcomeFilter_->setObjectName(QStringLiteral("TrafficLogOutcome"));
    // On Linux a popup is read by its current row; the name serves the other platforms.
    outcomeFilter_->setAccessibleName(QStringLiteral("Outcome"));
    outcomeFilter_->view()->setAccessibleName(QStringLiteral("Outcomes"));
    outcomeFilter_->addItem(QStringLiteral("All outcomes"));
    for (ExchangeOutcome o :
         {ExchangeOutcome::Ok, ExchangeOutcome::Error, ExchangeOutcome::TimedOut,
          ExchangeOutcome::NotSentDemo, ExchangeOutcome::NotSentPortLost})
        outcomeFilter_->addItem(OutcomeName(o), int(o));

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("TrafficLogTable"));
    table_->setAccessibleName(QStringLiteral("Exchanges"));
    // Tab leaves the table for the buttons; the arrow keys move within it.
    table_->setTabKeyNavigation(false);
    table_->setModel(filter_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setItemDelegate(new LogCellDelegate(table_));
    table_->setVerticalHeader(new RowNumberHeader(table_));
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed widths: measuring 100 000 rows to fit their contents would stall the window. Each
    // column fits the widest text it can hold (for the fixed vocabularies, every one of them) and
    // its heading, with the padding the cell delegate takes off both sides.
    const QFontMetrics fm = table_->fontMetrics();
    const QFontMetrics headFm(table_->horizontalHeader()->font());
    const int pad =
        4 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 1) + 6;
    QStringList outcomes, origins;
    for (int o = int(ExchangeOutcome::Ok); o <= int(ExchangeOutcome::NotSentPortLost); ++o)
        outcomes << OutcomeName(ExchangeOutcome(o));
    for (int o = int(ExchangeOrigin::Menu); o <= int(ExchangeOrigin::Remote); ++o)
        origins << OriginName(ExchangeOrigin(o));
    const QStringList widest[] = {
        {QStringLiteral("2026-12-12 13:31:52.042")},
        {QStringLiteral("HXT-2416 (virtual)")},
        {QStringLiteral("UvalColorR  ")},
        {QStringLiteral("HXT-2416 v4.72\\r\\nOK\\r\\n")},
        outcomes,
        {QStringLiteral("10000")},
        origins,
    };
    int total = 0;
    for (int c = 0; c < int(std::size(widest)); ++c) {
        int width = headFm.horizontalAdvance(
                        log_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
                    2 * headFm.averageCharWidth();
        for (const QString &text : widest[c])
            width = std::max(width, fm.horizontalAdvance(text) + pad);
        table_->setColumnWidth(c, width);
        total += width;
    }
    fullWidth_ = total;
    table_->horizontalHeader()->setStretchLastSection(true);

    copy_ = new QPushButton(QStringLiteral("Copy"), this);
    save_ = new QPushButton(QStringLiteral("Save as CSV…"), this);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    copy_->setAccessibleDescription(QStringLiteral("Copies the selected entries"));
    save_->setAccessibleDescription(QStringLiteral("Saves the entries shown"));
    clear_->setAccessibleDescription(QStringLiteral("Empties the traffic log"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("TrafficLogStatus"));
    status_->setWordWrap(true);
    portInfo_ = new QLabel(this);
    portInfo_->setObjectName(QStringLiteral("TrafficLogPortInfo"));
    portInfo_->hide();
    latencyOf_ = [](const QString &port) { return UsbLatencyTimerMs(port); };

    auto *filters = new QHBoxLayout;
    auto *filterLabel = new QLabel(QStringLiteral("Filter:"), this);
    filterLabel->setBuddy(filterText_);
    filters->addWidget(filterLabel);
    filters->addWidget(filterText_, 1);
    filters->addWidget(outcomeFilter_);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(copy_);
    buttons->addWidget(save_);
    buttons->addWidget(clear_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(table_, 1);
    layout->addWidget(portInfo_);
    layout->addLayout(buttons);
    // Wide enough at first for every column and the row numbers beside them.
    resize(std::max(1000, fullWidth_ + fm.horizontalAdvance(QStringLiteral("100000")) + 80), 480);

    connect(filterText_, &QLineEdit::textChanged, filter_, &TrafficLogFilter::setText);
    connect(outcomeFilter_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        const QVariant v = outcomeFilter_->currentData();
        filter_->setOutcome(v.isValid() ? std::optional(ExchangeOutcome(v.toInt())) : std::nullopt);
    });
    connect(copy_, &QPushButton::clicked, this, &TrafficLogWindow::copySelection);
    connect(save_, &QPushButton::clicked, this, &TrafficLogWindow::saveCsv);
    connect(clear_, &QPushButton::clicked, this, &TrafficLogWindow::clearLog);
    AddCloseKeys(this);
    auto *copyKey = new QShortcut(QKeySequence::Copy, table_);
    copyKey->setContext(Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, &TrafficLogWindow::copySelection);

    // Following the end: the user scrolling away from the bottom stops it, scrolling back
    // resumes it; new rows only move the view while it follows.
    QScrollBar *bar = table_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { followEnd_ = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (followEnd_)
            bar->setValue(max);
    });
    // The status line changes with each batch, not with each entry.
    connect(batcher_, &TrafficLogBatcher::flushed, this, &TrafficLogWindow::updateStatus);
    connect(filter_, &QAbstractItemModel::modelReset, this, &TrafficLogWindow::updateStatus);
    connect(filter_, &QAbstractItemModel::layoutChanged, this, &TrafficLogWindow::updateStatus);
    updateStatus();
}

TrafficLogWindow::~TrafficLogWindow() {
    // The table still lays itself out while QWidget's destructor hides it (after the log has
    // gone, to no rows); this part of the window must not hear of it any more.
    table_->verticalScrollBar()->disconnect(this);
    batcher_->disconnect(this);
    filter_->disconnect(this);
}

QList<int> TrafficLogWindow::shownRows() const {
    QList<int> rows;
    rows.reserve(filter_->rowCount());
    for (int r = 0; r < filter_->rowCount(); ++r) {
        const int row = batcher_->logRow(filter_->mapToSource(filter_->index(r, 0)).row());
        if (row >= 0)
            rows << row;
    }
    return rows;
}

QList<int> TrafficLogWindow::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex &i : table_->selectionModel()->selectedRows()) {
        const int row = batcher_->logRow(filter_->mapToSource(i).row());
        if (row >= 0)
            rows << row;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TrafficLogWindow::copySelection() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QApplication::clipboard()->setText(QString::fromUtf8(TrafficLogCsv(*log_, rows, false)));
}

void TrafficLogWindow::saveCsv() {
    const QString path =
        dialogs_->saveFile(this, QStringLiteral("Traffic Log.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    batcher_->flush();
    QString error;
    // What is saved is what the window shows: the filter applies.
    if (!SaveTrafficLogCsv(*log_, shownRows(), path, &error))
        dialogs_->messageBox(this, QStringLiteral("The traffic log could not be saved:\n%1\n%2")
                                       .arg(ShownText(QDir::toNativeSeparators(path)), error));
}

void TrafficLogWindow::clearLog() {
    log_->clear();
    followEnd_ = true;
}

void TrafficLogWindow::setFileProblem(const QString &text) {
    fileProblem_ = text;
    updateStatus();
}

void TrafficLogWindow::setLatencySource(std::function<int(const QString &)> source) {
    latencyOf_ = std::move(source);
    updatePortInfo(true);
}

void TrafficLogWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    updatePortInfo(true); // the adapter may have changed while the window was closed
}

// The timer is read when the port changes or the window is shown, not with every batch.
void TrafficLogWindow::updatePortInfo(bool reread) {
    const int rows = batcher_->log() ? log_->rowCount() : 0;
    const QString port = rows > 0 ? log_->record(rows - 1).port : QString();
    if (!reread && port == portInfoPort_)
        return;
    portInfoPort_ = port;
    const int ms = port.isEmpty() ? -1 : latencyOf_(port);
    if (ms < 0) {
        portInfo_->hide();
        portInfo_->clear();
        return;
    }
    portInfo_->setText(
        ms > 1 ? QStringLiteral("%1: the USB adapter's latency timer is %2 ms; each reply may wait "
                                "that long in the adapter.")
                     .arg(port)
                     .arg(ms)
               : QStringLiteral("%1: the USB adapter's latency timer is %2 ms.").arg(port).arg(ms));
    portInfo_->show();
}

void TrafficLogWindow::updateStatus() {
    if (!batcher_->log()) // the program is ending
        return;
    updatePortInfo(false);
    QString text =
        QStringLiteral("%1 of %2 entries shown").arg(filter_->rowCount()).arg(log_->rowCount());
    if (log_->dropped() > 0)
        text += QStringLiteral(", %1 older entries dropped (the log keeps the last %2)")
                    .arg(log_->dropped())
                    .arg(log_->capacity());
    if (!fileProblem_.isEmpty())
        text += QStringLiteral("\n") + fileProblem_;
    status_->setText(text);
}
