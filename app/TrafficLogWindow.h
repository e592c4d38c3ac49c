#pragma once

#include <QWidget>

class Dialogs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TrafficLogFilter;
class TrafficLogModel;

// The "Traffic Log" window: every exchange with the generator, newest at the bottom. Follows the
// end as entries arrive unless the user has scrolled up.
class TrafficLogWindow : public QWidget {
    Q_OBJECT
public:
    TrafficLogWindow(TrafficLogModel *log, Dialogs *dialogs, QWidget *parent = nullptr);

    QTableView *table() const { return table_; }
    QLineEdit *filterText() const { return filterText_; }
    QComboBox *outcomeFilter() const { return outcomeFilter_; }
    QLabel *status() const { return status_; }
    TrafficLogFilter *filter() const { return filter_; }
    bool followsEnd() const { return followEnd_; }

    // The log's rows shown now, in order, as source rows; the selected ones for Copy.
    QList<int> shownRows() const;
    QList<int> selectedRows() const;

    void copySelection();
    void saveCsv();
    void clearLog();
    // A problem with the log file, shown under the table until the window closes.
    void setFileProblem(const QString &text);

private:
    void updateStatus();

    TrafficLogModel *log_;
    Dialogs *dialogs_;
    TrafficLogFilter *filter_;
    QTableView *table_;
    QLineEdit *filterText_;
    QComboBox *outcomeFilter_;
    QPushButton *copy_, *save_, *clear_;
    QLabel *status_;
    QString fileProblem_;
    bool followEnd_ = true;
};
