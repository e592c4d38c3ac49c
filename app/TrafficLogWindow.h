#pragma once

#include <QWidget>

#include <functional>

class Dialogs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TrafficLogBatcher;
class TrafficLogFilter;
class TrafficLogModel;

// The "Traffic Log" window: every exchange with the generator, newest at the bottom. Follows the
// end as entries arrive unless the user has scrolled up. New entries reach the table and the
// status line together in batches (TrafficLogBatcher), so a busy line costs a few repaints a
// second, not one per exchange.
class TrafficLogWindow : public QWidget {
    Q_OBJECT
public:
    TrafficLogWindow(TrafficLogModel *log, Dialogs *dialogs, QWidget *parent = nullptr);
    ~TrafficLogWindow() override;

    QTableView *table() const { return table_; }
    QLineEdit *filterText() const { return filterText_; }
    QComboBox *outcomeFilter() const { return outcomeFilter_; }
    QLabel *status() const { return status_; }
    // The USB adapter's latency timer of the newest entry's port, hidden when unknown.
    QLabel *portInfo() const { return portInfo_; }
    // Where that timer is read (by port name; -1 when there is none). Tests pass their own.
    void setLatencySource(std::function<int(const QString &port)> source);
    TrafficLogFilter *filter() const { return filter_; }
    TrafficLogBatcher *batcher() const { return batcher_; }
    bool followsEnd() const { return followEnd_; }
    // The columns' widths added up, as first laid out.
    int columnsWidth() const { return fullWidth_; }

    // The log's rows shown now, in order, as log rows; the selected ones for Copy. Entries not
    // yet passed on to the table are not among them.
    QList<int> shownRows() const;
    QList<int> selectedRows() const;

    void copySelection();
    void saveCsv();
    void clearLog();
    // A problem with the log file, shown under the table until the window closes.
    void setFileProblem(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateStatus();
    void updatePortInfo(bool reread);

    TrafficLogModel *log_;
    Dialogs *dialogs_;
    TrafficLogBatcher *batcher_;
    TrafficLogFilter *filter_;
    QTableView *table_;
    QLineEdit *filterText_;
    QComboBox *outcomeFilter_;
    QPushButton *copy_, *save_, *clear_;
    QLabel *status_;
    QLabel *portInfo_;
    std::function<int(const QString &)> latencyOf_;
    QString portInfoPort_;
    QString fileProblem_;
    bool followEnd_ = true;
    int fullWidth_ = 0;
};
