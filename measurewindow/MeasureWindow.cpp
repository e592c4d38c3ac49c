#include "measurewindow/MeasureWindow.h"

#include "meter/SimulatedMeter.h"
#include "meter/SpotreadMeter.h"
#include "measureview/ChartTableModel.h"
#include "measureview/ChartWidget.h"
#include "measurewindow/MeasureReport.h"
#include "measurewindow/ReadingsTableModel.h"
#include "platform/Platform.h"
#include "protocol/CommandWords.h"
#include "session/GeneratorSession.h"
#include "sim/VirtualSerialPort.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <utility>

namespace {

enum { SimulatedPage = 0, SpotreadPage = 1 };
enum { TargetBt1886 = 0, TargetGamma = 1, TargetSrgb = 2 };

QString Number(double value, int decimals) {
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("–");
}

QString DurationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("–");
    const int s = int(std::lround(seconds));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// A control with its label, named for screen readers after the label. The name is set once the
// control is in the window (NameAfterLayout): named while still parentless, the accessibility
// bridge would keep it as a window of its own.
const char *const kPendingName = "hxtPendingAccessibleName";
template <typename W> W *Named(W *widget, const char *objectName, const QString &accessibleName) {
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->setProperty(kPendingName, accessibleName);
    return widget;
}

void NameAfterLayout(QWidget *window) {
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const QVariant name = w->property(kPendingName);
        if (name.isValid() && w->accessibleName().isEmpty())
            w->setAccessibleName(name.toString());
    }
    // A list's popup is a focusable list of its own.
    for (QComboBox *box : window->findChildren<QComboBox *>())
        box->view()->setAccessibleName(QStringLiteral("%1 choices").arg(box->accessibleName()));
}

QLabel *BuddyLabel(const QString &text, QWidget *buddy) {
    // Parented at once: a parentless widget is taken for a window of its own by screen readers.
    auto *label = new QLabel(text, buddy->parentWidget() ? buddy->parentWidget() : buddy);
    label->setBuddy(buddy);
    return label;
}

// Rows whose cells the readings' columns are sized to: all of a small table, and of a large one
// its ends and an even spread between; the rows of each column's extremes are added by the caller.
QVector<int> SampleRows(int rows) {
    constexpr int kAll = 1000, kEnds = 250, kSpread = 500;
    QVector<int> out;
    if (rows <= kAll) {
        out.reserve(rows);
        for (int i = 0; i < rows; ++i)
            out << i;
        return out;
    }
    out.reserve(2 * kEnds + kSpread);
    for (int i = 0; i < kEnds; ++i)
        out << i << rows - 1 - i;
    for (int i = 1; i <= kSpread; ++i)
        out << int(qint64(rows) * i / (kSpread + 1));
    return out;
}

// As ReadMeasureCsv allows.
constexpr qint64 kMaxMeasureFileBytes = 64 * 1024 * 1024;

// The lines of a saved run's file that are neither blank nor notes: its column line and rows.
qint64 DataRows(const QByteArray &data) {
    qint64 rows = 0;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        qsizetype i = start;
        while (i < end && (data.at(i) == ' ' || data.at(i) == '\t' || data.at(i) == '\r'))
            ++i;
        if (i < end && data.at(i) != '#')
            ++rows;
        start = end + 1;
    }
    return rows;
}

} // namespace

// ---- Building -----------------------------------------------------------------------------

MeasureWindow::MeasureWindow(GeneratorSession *session, Dialogs *dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window), session_(session), dialogs_(dialogs) {
    setObjectName(QStringLiteral("MeasureWindow"));
    setWindowTitle(QStringLiteral("Measure"));
    setAccessibleName(QStringLiteral("Measure"));
    buildControls();
    buildMenu();
    NameAfterLayout(this);
    showMeterPage();
    showTargetControls();
    recompute();
    showState();
}

MeasureWindow::~MeasureWindow() {
    // The loop and live mode hold the meter by a guarded pointer; the meter ends its process.
    if (loop_)
        loop_->stop();
    if (live_)
        live_->stop();
    // A run's end said while this window's widgets are going would reach none of them.
    if (loop_)
        loop_->disconnect(this);
    if (live_)
        live_->disconnect(this);
    // A reading under way would end live mode after this window is gone: followers learn now.
    if (feed_)
        feed_->ended(QStringLiteral("the Measure window was closed"));
    endMeter();
    holdGenerator(false);
}

void MeasureWindow::holdGenerator(bool hold) {
    if (hold && session_ && !heldSession_) {
        heldSession_ = session_;
        session_->setHeld(QStringLiteral(
            "Measuring in the Measure window: nothing else is sent until it stops."));
    } else if (!hold && heldSession_) {
        heldSession_->setHeld(QString());
        heldSession_ = nullptr;
    }
}

void MeasureWindow::buildMenu() {
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MeasureMenuBar"));
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MeasureFileMenu"));
    const auto item = [&](const QString &text, const char *name, const QKeySequence &keys,
                          auto slot) {
        QAction *a = file->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    item(QStringLiteral("&Open Measurement…"), "OpenMeasurement", QKeySequence::Open,
         &MeasureWindow::openAction);
    save_ = item(QStringLiteral("&Save Measurement…"), "SaveMeasurement", QKeySequence::Save,
                 &MeasureWindow::saveAction);
    file->addSeparator();
    exportPng_ = item(QStringLiteral("Export Chart as &PNG…"), "ExportChartPng",
                      QKeySequence(QStringLiteral("Ctrl+E")), &MeasureWindow::exportPngAction);
    exportPdf_ = item(QStringLiteral("Export &Report as PDF…"), "ExportReportPdf",
                      QKeySequence(QStringLiteral("Ctrl+P")), &MeasureWindow::exportPdfAction);
    file->addSeparator();
    QAction *close = file->addAction(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("CloseMeasure"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    layout()->setMenuBar(bar);
}

void MeasureWindow::buildControls() {
    auto *root = new QHBoxLayout(this);

    // ---- The settings, on the left.
    auto *settings = new QWidget(this);
    auto *left = new QVBoxLayout(settings);
    left->setContentsMargins(0, 0, 0, 0);

    auto *meterBox = new QGroupBox(QStringLiteral("Meter"), settings);
    auto *meterForm = new QFormLayout(meterBox);
    Meter_CB = Named(new QComboBox(this), "Meter_CB", QStringLiteral("Meter"));
    Meter_CB->addItem(QStringLiteral("Simulated meter"));
    Meter_CB->addItem(QStringLiteral("ArgyllCMS spotread"));
    meterForm->addRow(BuddyLabel(QStringLiteral("&Meter:"), Meter_CB), Meter_CB);
    MeterPages = new QStackedWidget(meterBox);
    auto *simPage = new QWidget(this);
    auto *simForm = new QFormLayout(simPage);
    simForm->setContentsMargins(0, 0, 0, 0);
    Display_LE = Named(new QLineEdit(this), "Display_LE", QStringLiteral("Display model"));
    Display_LE->setPlaceholderText(QStringLiteral("ideal, e.g. gamma=2.2,red-gain=1.05"));
    Display_LE->setToolTip(DisplayModelKeys().join(QLatin1Char('\n')));
    simForm->addRow(BuddyLabel(QStringLiteral("&Display model:"), Display_LE), Display_LE);
    auto *spotPage = new QWidget(this);
    auto *spotForm = new QFormLayout(spotPage);
    spotForm->setContentsMargins(0, 0, 0, 0);
    SpotPort_CB = Named(new QComboBox(this), "SpotPort_CB", QStringLiteral("Instrument port"));
    SpotPort_CB->addItem(QStringLiteral("spotread's default"), 0);
    DisplayType_CB = Named(new QComboBox(this), "DisplayType_CB", QStringLiteral("Display type"));
    DisplayType_CB->addItem(QStringLiteral("the instrument's default"), QString());
    Correction_CB = Named(new QComboBox(this), "Correction_CB", QStringLiteral("Correction"));
    Correction_CB->setEditable(true);
    Correction_CB->setInsertPolicy(QComboBox::NoInsert);
    Correction_CB->lineEdit()->setAccessibleName(QStringLiteral("Correction file"));
    ReadLists_PB = Named(new QPushButton(QStringLiteral("Read &Lists from ArgyllCMS"), this),
                         "ReadLists_PB", QStringLiteral("Read lists from ArgyllCMS"));
    spotForm->addRow(BuddyLabel(QStringLiteral("P&ort:"), SpotPort_CB), SpotPort_CB);
    spotForm->addRow(BuddyLabel(QStringLiteral("Display &type:"), DisplayType_CB), DisplayType_CB);
    spotForm->addRow(BuddyLabel(QStringLiteral("&Correction:"), Correction_CB), Correction_CB);
    spotForm->addRow(ReadLists_PB);
    MeterPages->addWidget(simPage);
    MeterPages->addWidget(spotPage);
    meterForm->addRow(MeterPages);
    left->addWidget(meterBox);

    auto *runBox = new QGroupBox(QStringLiteral("Measurement"), settings);
    auto *runForm = new QFormLayout(runBox);
    Series_CB = Named(new QComboBox(this), "Series_CB", QStringLiteral("Series"));
    Series_CB->addItems(SeriesNames());
    const int grey21 = Series_CB->findText(QStringLiteral("grayscale-21"));
    if (grey21 < 0)
        Series_CB->insertItem(1, QStringLiteral("grayscale-21"));
    Series_CB->setCurrentText(QStringLiteral("grayscale-21"));
    Series_CB->setEditable(true); // grayscale-N and a file of levels are typed
    Series_CB->setInsertPolicy(QComboBox::NoInsert);
    Series_CB->lineEdit()->setAccessibleName(QStringLiteral("Series name or file"));
    runForm->addRow(BuddyLabel(QStringLiteral("&Series:"), Series_CB), Series_CB);
    Target_CB = Named(new QComboBox(this), "Target_CB", QStringLiteral("Target"));
    Target_CB->addItem(QStringLiteral("BT.1886 (measured black)"));
    Target_CB->addItem(QStringLiteral("Power gamma"));
    Target_CB->addItem(QStringLiteral("sRGB"));
    runForm->addRow(BuddyLabel(QStringLiteral("&Target:"), Target_CB), Target_CB);
    Gamma_SB = Named(new QDoubleSpinBox(this), "Gamma_SB", QStringLiteral("Target gamma"));
    Gamma_SB->setRange(1.0, 4.0);
    Gamma_SB->setDecimals(2);
    Gamma_SB->setSingleStep(0.1);
    Gamma_SB->setValue(2.4);
    runForm->addRow(BuddyLabel(QStringLiteral("&Gamma:"), Gamma_SB), Gamma_SB);
    auto *white = Named(new QLabel(QStringLiteral("D65, Rec.709 primaries"), this), "White_L",
                        QStringLiteral("Target white"));
    runForm->addRow(QStringLiteral("White:"), white);
    Patch_CB = Named(new QComboBox(this), "Patch_CB", QStringLiteral("Patch"));
    Patch_CB->addItem(QStringLiteral("Window"));
    Patch_CB->addItem(QStringLiteral("Full field"));
    runForm->addRow(BuddyLabel(QStringLiteral("&Patch:"), Patch_CB), Patch_CB);
    WindowSize_CB = Named(new QComboBox(this), "WindowSize_CB", QStringLiteral("Window size"));
    for (double p : WindowSizePercents())
        WindowSize_CB->addItem(QStringLiteral("%1 %").arg(p), p);
    WindowSize_CB->setCurrentIndex(qMax(0, WindowSize_CB->findData(10.0)));
    runForm->addRow(BuddyLabel(QStringLiteral("&Window size:"), WindowSize_CB), WindowSize_CB);
    Settle_SB = Named(new QSpinBox(this), "Settle_SB", QStringLiteral("Settle time"));
    Settle_SB->setRange(0, 60000);
    Settle_SB->setSingleStep(100);
    Settle_SB->setSuffix(QStringLiteral(" ms"));
    Settle_SB->setValue(500);
    runForm->addRow(BuddyLabel(QStringLiteral("Settle t&ime:"), Settle_SB), Settle_SB);
    left->addWidget(runBox);

    auto *buttons = new QHBoxLayout;
    Start_PB =
        Named(new QPushButton(QStringLiteral("&Start"), this), "Start_PB", QStringLiteral("Start"));
    Pause_PB =
        Named(new QPushButton(QStringLiteral("P&ause"), this), "Pause_PB", QStringLiteral("Pause"));
    Stop_PB =
        Named(new QPushButton(QStringLiteral("St&op"), this), "Stop_PB", QStringLiteral("Stop"));
    buttons->addWidget(Start_PB);
    buttons->addWidget(Pause_PB);
    buttons->addWidget(Stop_PB);
    left->addLayout(buttons);
    auto *again = new QHBoxLayout;
    Resume_PB = Named(new QPushButton(QStringLiteral("R&esume Run"), this), "Resume_PB",
                      QStringLiteral("Resume the run"));
    Resume_PB->setToolTip(QStringLiteral("Measures the patches the run did not reach"));
    Again_PB = Named(new QPushButton(QStringLiteral("Measure A&gain"), this), "Again_PB",
                     QStringLiteral("Measure the selected reading again"));
    Again_PB->setToolTip(QStringLiteral("Measures the selected reading's patch again"));
    again->addWidget(Resume_PB);
    again->addWidget(Again_PB);
    left->addLayout(again);
    Progress_PB = Named(new QProgressBar(this), "Progress_PB", QStringLiteral("Progress"));
    Progress_PB->setRange(0, 1);
    Progress_PB->setValue(0);
    left->addWidget(Progress_PB);
    TimeLeft_L = Named(new QLabel(this), "TimeLeft_L", QStringLiteral("Time left"));
    left->addWidget(TimeLeft_L);
    Status_L = Named(new QLabel(this), "Status_L", QStringLiteral("Status"));
    Status_L->setWordWrap(true);
    Status_L->setTextInteractionFlags(Qt::TextSelectableByMouse);
    left->addWidget(Status_L);
    auto *summaryBox = new QGroupBox(QStringLiteral("Summary"), settings);
    auto *summaryLayout = new QVBoxLayout(summaryBox);
    Summary_L = Named(new QLabel(this), "Summary_L", QStringLiteral("Summary"));
    Summary_L->setWordWrap(true);
    Summary_L->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    summaryLayout->addWidget(Summary_L);
    left->addWidget(summaryBox);
    left->addStretch(1);
    settings->setMaximumWidth(380);
    root->addWidget(settings);

    // ---- Readings, charts and live mode, on the right.
    Tabs_TW = Named(new QTabWidget(this), "Tabs_TW", QStringLiteral("Results"));
    readingsModel_ = new ReadingsTableModel(&planned_, &readings_, &results_, this);
    Readings_TV = Named(new QTableView(this), "Readings_TV", QStringLiteral("Readings"));
    Readings_TV->setModel(readingsModel_);
    Readings_TV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Readings_TV->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Figures on one line; a column too narrow for them is widened, never wrapped.
    Readings_TV->setWordWrap(false);
    Readings_TV->resizeColumnsToContents(); // to the headings; fillTable() widens them
    // Rows of one height: the view lays out a large run without asking every row.
    Readings_TV->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Tabs_TW->addTab(Readings_TV, QStringLiteral("&Readings"));

    const QStringList tabs = {QStringLiteral("&Luminance"), QStringLiteral("&Gamma"),
                              QStringLiteral("RGB &Balance"), QStringLiteral("&ΔE2000"),
                              QStringLiteral("&u′v′ Diagram")};
    for (int i = 0; i < tabs.size(); ++i) {
        auto *page = new QWidget(this);
        auto *layout = new QVBoxLayout(page);
        auto *split = new QSplitter(Qt::Vertical, page);
        auto *chart = new ChartWidget(split);
        chart->setObjectName(QStringLiteral("Chart%1").arg(i));
        auto *table = new QTableView(split);
        table->setObjectName(QStringLiteral("ChartTable%1").arg(i));
        table->setAccessibleName(
            QStringLiteral("%1 table").arg(QString(tabs[i]).remove(QLatin1Char('&'))));
        table->setModel(chart->tableModel());
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        split->addWidget(chart);
        split->addWidget(table);
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 1);
        if (i == 0) {
            LogScale_CK = Named(new QCheckBox(QStringLiteral("Lo&g scale"), this), "LogScale_CK",
                                QStringLiteral("Log scale"));
            layout->addWidget(LogScale_CK);
            connect(LogScale_CK, &QCheckBox::toggled, chart, &ChartWidget::setLogScale);
        }
        layout->addWidget(split);
        charts_w_ << chart;
        Tabs_TW->addTab(page, tabs[i]);
    }
    Tabs_TW->addTab(buildLivePage(), QStringLiteral("Li&ve"));
    Tabs_TW->tabBar()->setAccessibleName(QStringLiteral("Views"));
    root->addWidget(Tabs_TW, 1);

    connect(Meter_CB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MeasureWindow::showMeterPage);
    connect(ReadLists_PB, &QPushButton::clicked, this, &MeasureWindow::readArgyllLists);
    connect(Target_CB, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        showTargetControls();
        recompute();
    });
    connect(Gamma_SB, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &MeasureWindow::recompute);
    connect(Patch_CB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { WindowSize_CB->setEnabled(index == 0 && !running()); });
    connect(Series_CB, &QComboBox::currentTextChanged, this, [this] {
        if (!running() && !liveRunning()) {
            // The live patches follow the series chosen.
            const SeriesLookup found = FindSeries(Series_CB->currentText());
            LivePatch_CB->clear();
            if (found.ok) {
                for (const Patch &p : found.series.patches)
                    LivePatch_CB->addItem(p.name);
            }
        }
    });
    connect(Start_PB, &QPushButton::clicked, this, [this] {
        QString error;
        if (!start(&error))
            setStatus(error);
    });
    connect(Resume_PB, &QPushButton::clicked, this, [this] {
        QString error;
        if (!resumeRun(&error))
            setStatus(error);
    });
    connect(Again_PB, &QPushButton::clicked, this, [this] {
        QString error;
        if (!measureAgain(selectedRow(), &error))
            setStatus(error);
    });
    connect(Readings_TV->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { showState(); });
    connect(Pause_PB, &QPushButton::clicked, this, &MeasureWindow::togglePause);
    connect(Stop_PB, &QPushButton::clicked, this, &MeasureWindow::stop);
    fillCorrections();
    emit Series_CB->currentTextChanged(Series_CB->currentText());
}

QWidget *MeasureWindow::buildLivePage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *controls = new QHBoxLayout;
    Live_PB = Named(new QPushButton(QStringLiteral("Start Li&ve"), this), "Live_PB",
                    QStringLiteral("Start live mode"));
    LivePatch_CB = Named(new QComboBox(this), "LivePatch_CB", QStringLiteral("Live patch"));
    PrevStep_PB = Named(new QPushButton(QStringLiteral("P&revious Step"), this), "PrevStep_PB",
                        QStringLiteral("Previous step"));
    NextStep_PB = Named(new QPushButton(QStringLiteral("&Next Step"), this), "NextStep_PB",
                        QStringLiteral("Next step"));
    controls->addWidget(Live_PB);
    controls->addWidget(BuddyLabel(QStringLiteral("Pa&tch:"), LivePatch_CB));
    controls->addWidget(LivePatch_CB, 1);
    controls->addWidget(PrevStep_PB);
    controls->addWidget(NextStep_PB);
    layout->addLayout(controls);

    // Large enough to read from the display being adjusted, a few metres away.
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 3.2);
    big.setBold(true);
    auto *grid = new QGridLayout;
    const auto value = [&](QLabel *&label, const char *name, const QString &caption, int row,
                           int column) {
        label = Named(new QLabel(QStringLiteral("–"), this), name, caption);
        label->setFont(big);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *title = new QLabel(caption, page);
        grid->addWidget(title, row * 2, column);
        grid->addWidget(label, row * 2 + 1, column);
    };
    value(LiveY_L, "LiveY_L", QStringLiteral("Y (cd/m²)"), 0, 0);
    value(LiveXy_L, "LiveXy_L", QStringLiteral("x, y"), 0, 1);
    value(LiveCct_L, "LiveCct_L", QStringLiteral("CCT (K)"), 1, 0);
    value(LiveDeltaE_L, "LiveDeltaE_L", QStringLiteral("ΔE2000"), 1, 1);
    layout->addLayout(grid);
    LiveBalance = Named(new LiveBalanceBars(this), "LiveBalance", QStringLiteral("RGB balance"));
    layout->addWidget(LiveBalance, 1);

    connect(Live_PB, &QPushButton::clicked, this, [this] {
        if (liveRunning()) {
            stopLive();
            return;
        }
        QString error;
        if (!startLive(&error))
            setStatus(error);
    });
    connect(PrevStep_PB, &QPushButton::clicked, this, [this] {
        if (liveRunning())
            stepLive(-1);
        else
            LivePatch_CB->setCurrentIndex(qMax(0, LivePatch_CB->currentIndex() - 1));
    });
    connect(NextStep_PB, &QPushButton::clicked, this, [this] {
        if (liveRunning())
            stepLive(1);
        else
            LivePatch_CB->setCurrentIndex(
                qMin(LivePatch_CB->count() - 1, LivePatch_CB->currentIndex() + 1));
    });
    connect(LivePatch_CB, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (live_ && live_->isRunning())
            live_->setStep(index);
    });
    return page;
}

void MeasureWindow::showMeterPage() {
    MeterPages->setCurrentIndex(Meter_CB->currentIndex() == 1 ? SpotreadPage : SimulatedPage);
}

void MeasureWindow::showTargetControls() {
    // BT.1886 is 2.4 by definition; sRGB has its own curve.
    const int t = Target_CB->currentIndex();
    Gamma_SB->setEnabled(t == TargetGamma);
    if (t == TargetBt1886) {
        const QSignalBlocker block(Gamma_SB);
        Gamma_SB->setValue(2.4);
    }
}

void MeasureWindow::fillCorrections() {
    // ArgyllCMS keeps installed corrections (oeminst, ccxxmake) in its data folders.
    QStringList folders;
    for (const QString &base :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir(base).filePath(QStringLiteral("ArgyllCMS"))
                << QDir(base).filePath(QStringLiteral("color/argyll/ref"));
    Correction_CB->clear();
    Correction_CB->addItem(QString());
    Correction_CB->setItemData(0, QStringLiteral("none"), Qt::AccessibleTextRole);
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QString &name :
             dir.entryList({QStringLiteral("*.ccmx"), QStringLiteral("*.ccss")}, QDir::Files))
            Correction_CB->addItem(dir.filePath(name));
    }
}

void MeasureWindow::readArgyllLists() {
    QString why;
    const QString program = FindSpotread(spotreadProgram_, &why);
    if (program.isEmpty()) {
        setStatus(why);
        return;
    }
    if (usage_)
        return;
    usage_ = new SpotreadUsageReader(this);
    ReadLists_PB->setEnabled(false);
    setStatus(QStringLiteral("Asking ArgyllCMS for its instruments…"));
    connect(usage_, &SpotreadUsageReader::listed, this, [this](const SpotreadUsage &usage) {
        SpotPort_CB->clear();
        SpotPort_CB->addItem(QStringLiteral("spotread's default"), 0);
        for (const SpotreadPort &p : usage.ports) {
            SpotPort_CB->addItem(
                QStringLiteral("%1: %2%3")
                    .arg(p.number)
                    .arg(p.name)
                    .arg(p.disabled ? QStringLiteral(" (cannot be used)") : QString()),
                p.number);
        }
        DisplayType_CB->clear();
        DisplayType_CB->addItem(QStringLiteral("the instrument's default"), QString());
        for (const SpotreadDisplayType &t : usage.displayTypes)
            DisplayType_CB->addItem(t.description, t.selectors.value(0));
        fillCorrections();
        setStatus(QStringLiteral("ArgyllCMS lists %1 ports and %2 display types.")
                      .arg(usage.ports.size())
                      .arg(usage.displayTypes.size()));
        usage_->deleteLater();
        ReadLists_PB->setEnabled(true);
    });
    connect(usage_, &SpotreadUsageReader::failed, this, [this](const QString &reason) {
        setStatus(QStringLiteral("ArgyllCMS's lists could not be read: %1").arg(reason));
        usage_->deleteLater();
        ReadLists_PB->setEnabled(true);
    });
    usage_->start(program);
}

// ---- Running ------------------------------------------------------------------------------

QString MeasureWindow::meterKey() const {
    if (Meter_CB->currentIndex() == 1)
        return QStringLiteral("spotread|%1|%2|%3|%4")
            .arg(spotreadProgram_)
            .arg(SpotPort_CB->currentData().toInt())
            .arg(DisplayType_CB->currentData().toString(), Correction_CB->currentText());
    return QStringLiteral("simulated|") + Display_LE->text().trimmed();
}

bool MeasureWindow::prepareMeter(QString *error) {
    const QString key = meterKey();
    if (meter_ && key == meterKey_)
        return true; // an open spotread keeps its calibration between runs
    endMeter();
    if (Meter_CB->currentIndex() == 1) {
        SpotreadSettings s;
        s.program = spotreadProgram_;
        s.port = SpotPort_CB->currentData().toInt();
        s.displayType = DisplayType_CB->currentData().toString();
        s.correction = Correction_CB->currentText().trimmed();
        meter_ = new SpotreadMeter(s, this);
    } else {
        const DisplayModelParse parsed = ParseDisplayModel(Display_LE->text().trimmed());
        if (!parsed.ok) {
            *error = QStringLiteral("The display model cannot be used: %1").arg(parsed.error);
            return false;
        }
        auto *simulated = new SimulatedMeter(parsed.model, this);
        // The in-process generator shows its own picture; one behind a port is followed by the
        // words it acknowledged.
        auto *virtualPort = qobject_cast<VirtualSerialPort *>(session_->channel()->port());
        if (virtualPort && virtualPort->openDevice())
            simulated->watch(virtualPort->openDevice(), session_);
        else
            simulated->mirror(session_);
        meter_ = simulated;
    }
    meterKey_ = key;
    connect(meter_, &Meter::instruction, this, &MeasureWindow::onInstruction);
    return true;
}

void MeasureWindow::endMeter() {
    if (!meter_)
        return;
    meter_->close();
    // Deleted later: a signal of it may be on the stack.
    meter_->deleteLater();
    meter_ = nullptr;
    meterKey_.clear();
}

LoopSettings MeasureWindow::loopSettings() const {
    LoopSettings s;
    s.field = Patch_CB->currentIndex() == 1;
    s.windowPercent = WindowSize_CB->currentData().toDouble();
    s.settleMs = Settle_SB->value();
    return s;
}

// Why nothing can be measured now, whatever the settings; empty when it can.
QString MeasureWindow::whyNoRunNow() const {
    if (running() || liveRunning())
        return QStringLiteral("A measurement is already running.");
    if (opening_)
        return QStringLiteral("A saved measurement is being opened.");
    if (!session_)
        return QStringLiteral("There is no generator to measure with.");
    return {};
}

bool MeasureWindow::start(QString *error) {
    QString problem = whyNoRunNow();
    SeriesLookup found;
    if (problem.isEmpty()) {
        found = FindSeries(Series_CB->currentText().trimmed());
        if (!found.ok)
            problem = found.error;
    }
    if (problem.isEmpty())
        prepareMeter(&problem);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    // The window's own state first: the loop may end at once (a meter that fails to open).
    planned_ = found.series.patches;
    readings_.clear();
    tableMeasured_ = -1;
    QVector<int> rows;
    for (int i = 0; i < planned_.size(); ++i)
        rows << i;
    if (!startPatches(found.series, rows, error))
        return false;
    range_ = loop_->range();
    header_ = header();
    header_.series = found.series.name;
    Progress_PB->setRange(0, planned_.size());
    Progress_PB->setValue(readings_.size());
    setStatus(QStringLiteral("Measuring %1…").arg(found.series.name));
    recompute();
    showState();
    return true;
}

bool MeasureWindow::startPatches(const Series &series, const QVector<int> &rows, QString *error) {
    delete loop_;
    loop_ = new MeasurementLoop(session_, meter_, this);
    connect(loop_, &MeasurementLoop::patchMeasured, this, &MeasureWindow::onPatchMeasured);
    connect(loop_, &MeasurementLoop::finished, this, &MeasureWindow::onFinished);
    connect(loop_, &MeasurementLoop::pausedChanged, this, [this] { showState(); });
    runRows_ = rows;
    running_ = true;
    QString problem;
    if (!loop_->start(series, loopSettings(), &problem)) {
        running_ = false;
        if (error)
            *error = problem;
        return false;
    }
    return true;
}

bool MeasureWindow::resumeRun(QString *error) {
    QVector<int> rows;
    for (int i = readings_.size(); i < planned_.size(); ++i)
        rows << i;
    return measureRows(rows, error);
}

bool MeasureWindow::measureAgain(int row, QString *error) {
    if (row < 0 || row >= readings_.size()) {
        if (error)
            *error = QStringLiteral("Select a reading to measure again.");
        return false;
    }
    return measureRows({row}, error);
}

bool MeasureWindow::measureRows(const QVector<int> &rows, QString *error) {
    QString problem = whyNoRunNow();
    if (problem.isEmpty() && rows.isEmpty())
        problem = QStringLiteral("Every patch of the run has its reading.");
    if (problem.isEmpty())
        prepareMeter(&problem);
    if (problem.isEmpty()) {
        // Readings taken otherwise would not belong to the run: its settings are asked back.
        MeasureHeader now = header();
        const SeriesLookup found = FindSeries(Series_CB->currentText().trimmed());
        if (found.ok)
            now.series = found.series.name;
        now.range = session_->state().range;
        const QString differs = MeasureHeaderDifference(header_, now, true);
        if (!differs.isEmpty())
            problem = QStringLiteral("The settings are not the readings' (%1): set them back to "
                                     "measure with them.")
                          .arg(differs);
    }
    if (problem.isEmpty()) {
        Series series;
        series.name = header_.series;
        for (int row : rows)
            series.patches << planned_.at(row);
        if (startPatches(series, rows, &problem)) {
            Progress_PB->setRange(0, planned_.size());
            setStatus(
                rows.size() == 1
                    ? QStringLiteral("Measuring %1 again…").arg(planned_.at(rows.first()).name)
                    : QStringLiteral("Measuring the %1 patches left…").arg(rows.size()));
            showState();
            return true;
        }
    }
    if (error)
        *error = problem;
    return false;
}

int MeasureWindow::selectedRow() const {
    const QModelIndexList rows = Readings_TV->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void MeasureWindow::togglePause() {
    if (!loop_)
        return;
    if (loop_->state() == MeasurementLoop::State::Paused)
        loop_->resume();
    else if (loop_->state() == MeasurementLoop::State::Running) {
        loop_->pause();
        setStatus(QStringLiteral("Pausing after this patch…"));
    }
    showState();
}

void MeasureWindow::stop() {
    if (loop_ && running())
        loop_->stop();
    if (liveRunning())
        live_->stop();
}

bool MeasureWindow::running() const {
    return running_;
}

void MeasureWindow::onPatchMeasured(const MeasuredPatch &patch) {
    const int row = runRows_.value(patch.index, readings_.size());
    if (row < readings_.size()) {
        readings_[row] = patch.reading;
        // The table shows that row afresh, not only the rows after the last one it had.
        tableMeasured_ = std::min(tableMeasured_, row);
    } else
        readings_ << patch.reading;
    Progress_PB->setValue(readings_.size());
    const int left = runRows_.size() - patch.index - 1;
    TimeLeft_L->setText(
        QStringLiteral("Time left: %1").arg(DurationText(loop_->averagePatchMs() * left / 1000.0)));
    recompute();
    Readings_TV->scrollTo(readingsModel_->index(row, 0));
}

void MeasureWindow::onFinished(bool completed, const QString &message) {
    running_ = false;
    if (completed)
        setStatus(QStringLiteral("Measured %1 patches.").arg(runRows_.size()));
    else
        setStatus(QStringLiteral("The measurement ended after %1 of %2 patches: %3")
                      .arg(readings_.size())
                      .arg(planned_.size())
                      .arg(message));
    TimeLeft_L->clear();
    showState();
}

void MeasureWindow::onInstruction(const QString &text) {
    // spotread asks for its calibration position: the user does it, then answers here.
    Dialogs::MessageDialog box;
    box.title = QStringLiteral("Meter");
    box.message = QStringLiteral("The meter asks:");
    box.explanation = text;
    box.actionCaption = QStringLiteral("Done");
    box.cancelButton = true;
    const Dialogs::Answer answer =
        dialogs_ ? dialogs_->messageDialog(this, box) : Dialogs::Answer::Cancel;
    if (!meter_)
        return;
    if (answer == Dialogs::Answer::Action) {
        meter_->proceed();
    } else {
        stop();
        endMeter();
    }
}

// ---- Live mode ----------------------------------------------------------------------------

bool MeasureWindow::liveRunning() const {
    return live_ && live_->isRunning();
}

bool MeasureWindow::startLive(QString *error) {
    QString problem = whyNoRunNow();
    SeriesLookup found;
    if (problem.isEmpty()) {
        found = FindSeries(Series_CB->currentText().trimmed());
        if (!found.ok)
            problem = found.error;
    }
    if (problem.isEmpty())
        prepareMeter(&problem);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    delete live_;
    live_ = new LiveMeasurement(session_, meter_, this);
    live_->setTarget(target(), reference());
    connect(live_, &LiveMeasurement::liveReading, this, &MeasureWindow::onLiveReading);
    connect(live_, &LiveMeasurement::stepChanged, this, [this](int step) {
        LivePatch_CB->setCurrentIndex(step);
        if (feed_)
            feed_->stepShown(step);
    });
    connect(live_, &LiveMeasurement::finished, this, [this](const QString &message) {
        setStatus(message.isEmpty() ? QStringLiteral("Live mode stopped.")
                                    : QStringLiteral("Live mode ended: %1").arg(message));
        showState();
        if (feed_)
            feed_->ended(message);
        emit liveChanged(false);
    });
    const int step = qMax(0, LivePatch_CB->currentIndex());
    if (!live_->start(found.series.patches, step, loopSettings(), session_->state().range,
                      &problem)) {
        if (error)
            *error = problem;
        return false;
    }
    if (feed_) {
        QStringList names;
        for (const Patch &p : std::as_const(found.series.patches))
            names << p.name;
        feed_->started(names, step);
    }
    setStatus(QStringLiteral("Live: reading %1 continuously.")
                  .arg(found.series.patches.value(step).name));
    showState();
    emit liveChanged(true);
    return true;
}

void MeasureWindow::stopLive() {
    if (live_)
        live_->stop();
}

void MeasureWindow::stepLive(int delta) {
    // From the step already asked for: two quick taps move two patches.
    if (liveRunning())
        live_->setStep(live_->stepAhead() + delta);
}

void MeasureWindow::setLiveFeed(LiveFeed *feed) {
    if (feed_)
        disconnect(feed_, nullptr, this, nullptr);
    feed_ = feed;
    if (!feed_)
        return;
    // Queued: a request arrives inside a socket's signal, and showing a patch waits for the
    // generator's reply in a nested loop.
    connect(
        feed_, &LiveFeed::stepRequested, this,
        [this](int step) {
            if (liveRunning())
                live_->setStep(step);
        },
        Qt::QueuedConnection);
}

void MeasureWindow::onLiveReading(const LiveReading &reading) {
    lastLive_ = reading;
    LiveY_L->setText(Number(reading.Y, reading.Y < 10 ? 3 : 2));
    LiveXy_L->setText(
        QStringLiteral("%1, %2").arg(Number(reading.xy.x, 4), Number(reading.xy.y, 4)));
    LiveCct_L->setText(Number(reading.cct, 0));
    LiveDeltaE_L->setText(Number(reading.deltaE, 2));
    LiveBalance->setBalance(reading.balance);
    if (feed_)
        feed_->publish(reading);
    emit liveReading(reading);
}

// ---- Results ------------------------------------------------------------------------------

Target MeasureWindow::target() const {
    Target t;
    switch (Target_CB->currentIndex()) {
    case TargetGamma:
        t.eotf = Eotf::Gamma;
        t.gamma = Gamma_SB->value();
        break;
    case TargetSrgb:
        t.eotf = Eotf::Srgb;
        break;
    default:
        t.eotf = Eotf::Bt1886;
        t.gamma = 2.4;
        break;
    }
    return t;
}

void MeasureWindow::setTarget(const Target &target) {
    setTargetControls(target);
    recompute();
}

void MeasureWindow::setTargetControls(const Target &target) {
    {
        const QSignalBlocker a(Target_CB), b(Gamma_SB);
        Target_CB->setCurrentIndex(target.eotf == Eotf::Gamma  ? TargetGamma
                                   : target.eotf == Eotf::Srgb ? TargetSrgb
                                                               : TargetBt1886);
        Gamma_SB->setValue(target.gamma);
    }
    showTargetControls();
}

Reference MeasureWindow::reference() const {
    // Live mode judges against the last run's white and black, when there was one.
    Reference r;
    if (results_.summary.whiteMeasured)
        r.white = results_.summary.white;
    if (results_.summary.blackMeasured)
        r.black = results_.summary.black;
    return r;
}

void MeasureWindow::recompute() {
    results_ = ComputeResults(readings_, target());
    charts_ = BuildMeasureCharts(planned_, readings_, results_, range_);
    showResults();
}

void MeasureWindow::showResults() {
    const QVector<const ChartData *> all = charts_.all();
    for (int i = 0; i < charts_w_.size() && i < all.size(); ++i)
        charts_w_[i]->setChartData(*all[i]);
    fillTable();
    showSummary();
    if (live_)
        live_->setTarget(target(), reference());
}

void MeasureWindow::fillTable() {
    // A new series or a loaded run sizes the columns afresh; a reading or another target only
    // widens them, to the new readings' rows and to the ΔE2000 column, which the target's black
    // changes in every row. (Sizing every column to all of its rows after each reading cost a
    // 256-step run about 100 ms a reading; a cell at a time, a saved run of 100 000 readings
    // minutes.)
    const bool resizeAll = tableMeasured_ < 0 || readingsModel_->rowCount() != planned_.size();
    const int measured = std::min(readings_.size(), results_.rows.size());
    const int firstNew = resizeAll ? measured : std::min(tableMeasured_, measured);
    if (resizeAll)
        readingsModel_->reset();
    else
        readingsModel_->refresh(firstNew);
    const int columns = readingsModel_->columnCount();
    const int deltaE = columns - 1;
    QHeaderView *header = Readings_TV->horizontalHeader();
    // Fractional: a cell elides its text when the text's exact width is beyond its room, and a
    // width rounded down leaves a figure like "109.1539" a fraction of a pixel short.
    const QFontMetricsF metrics(Readings_TV->font());
    // As the view sizes a cell: the text, the style's margins on both sides, the grid line.
    const int margins =
        2 * (Readings_TV->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Readings_TV) +
             1) +
        (Readings_TV->showGrid() ? 1 : 0);
    const QVector<int> sample = SampleRows(planned_.size());
    for (int c = 0; c < columns; ++c) {
        int width = resizeAll ? header->sectionSizeHint(c) : header->sectionSize(c);
        const auto fit = [&](int row) {
            const QString text = readingsModel_->cellText(row, c);
            if (!text.isEmpty())
                width = std::max(width, int(std::ceil(metrics.horizontalAdvance(text))) + margins);
        };
        if (resizeAll || c == deltaE) {
            for (int row : sample)
                fit(row);
            // A column's widest figure is most often its largest or its most negative value.
            for (int row : readingsModel_->extremeRows(c))
                fit(row);
        }
        for (int row = firstNew; row < measured; ++row)
            fit(row);
        if (width != header->sectionSize(c))
            header->resizeSection(c, width);
    }
    tableMeasured_ = measured;
}

QStringList MeasureWindow::summaryLines() const {
    if (readings_.isEmpty())
        return {};
    return ResultSummaryLines(results_.summary);
}

void MeasureWindow::showSummary() {
    const QStringList lines = summaryLines();
    Summary_L->setText(lines.isEmpty() ? QStringLiteral("No readings yet.")
                                       : lines.join(QLatin1Char('\n')));
}

void MeasureWindow::showState() {
    const bool run = running();
    const bool live = liveRunning();
    const bool paused = loop_ && loop_->state() == MeasurementLoop::State::Paused;
    // Nothing else may change the patch under the meter, a paused run's included.
    holdGenerator(run || live);
    for (QWidget *w :
         std::initializer_list<QWidget *>{Meter_CB, MeterPages, Series_CB, Patch_CB, Settle_SB})
        w->setEnabled(!run && !live);
    WindowSize_CB->setEnabled(!run && !live && Patch_CB->currentIndex() == 0);
    Start_PB->setEnabled(!run && !live);
    Pause_PB->setEnabled(run);
    Pause_PB->setText(paused ? QStringLiteral("Res&ume") : QStringLiteral("P&ause"));
    Pause_PB->setAccessibleName(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    Stop_PB->setEnabled(run || live);
    Resume_PB->setEnabled(!run && !live && !readings_.isEmpty() &&
                          readings_.size() < planned_.size());
    Again_PB->setEnabled(!run && !live && selectedRow() >= 0 && selectedRow() < readings_.size());
    Live_PB->setEnabled(!run);
    Live_PB->setText(live ? QStringLiteral("Stop Li&ve") : QStringLiteral("Start Li&ve"));
    Live_PB->setAccessibleName(live ? QStringLiteral("Stop live mode")
                                    : QStringLiteral("Start live mode"));
    if (save_) {
        save_->setEnabled(!readings_.isEmpty() && !run);
        exportPng_->setEnabled(!readings_.isEmpty());
        exportPdf_->setEnabled(!readings_.isEmpty());
    }
}

void MeasureWindow::setStatus(const QString &text) {
    Status_L->setText(text);
}

QString MeasureWindow::statusText() const {
    return Status_L->text();
}

MeasureHeader MeasureWindow::header() const {
    MeasureHeader h;
    h.programVersion =
        QStringLiteral("hxt2416-desktop %1").arg(QCoreApplication::applicationVersion());
    h.range = range_;
    const LoopSettings s = loopSettings();
    h.window = s.field ? QStringLiteral("field") : QStringLiteral("%1%").arg(s.windowPercent);
    h.series = Series_CB->currentText();
    if (meter_) {
        h.meter = meter_->name();
        h.meterArguments = meter_->arguments();
    }
    if (Meter_CB->currentIndex() == 1)
        h.correction = Correction_CB->currentText().trimmed();
    h.target = target();
    return h;
}

// ---- Files --------------------------------------------------------------------------------

bool MeasureWindow::openMeasurement(const QString &path, QString *error) {
    if (running() || liveRunning()) {
        *error = QStringLiteral("Stop the measurement before opening another.");
        return false;
    }
    // Read here rather than by ReadMeasureCsv: the rows are counted before any is parsed.
    QByteArray data;
    if (!ReadRegularFile(path, kMaxMeasureFileBytes, &data, error))
        return false;
    const qint64 rows = DataRows(data) - 1; // the column line
    if (rows > kMaxOpenedReadings) {
        *error = QStringLiteral("%1 holds %2 readings; the Measure window opens runs of up to %3.")
                     .arg(QDir::toNativeSeparators(path))
                     .arg(rows)
                     .arg(kMaxOpenedReadings);
        return false;
    }
    // Parsed, judged and charted on a worker: a long run takes seconds, and meanwhile the window
    // paints and its timers run; clicks and keys wait, as during a send.
    if (opening_) {
        *error = QStringLiteral("Another measurement is being opened.");
        return false;
    }
    struct Opened {
        MeasureRead read;
        Target target;
        QVector<Patch> planned;
        Results results;
        MeasureChartSet charts;
    };
    auto opened = std::make_shared<Opened>();
    const double gammaLow = Gamma_SB->minimum(), gammaHigh = Gamma_SB->maximum();
    const int gammaDecimals = Gamma_SB->decimals();
    QThread *worker = QThread::create([opened, data, path, gammaLow, gammaHigh, gammaDecimals] {
        opened->read = ParseMeasureCsv(data, path);
        if (!opened->read.ok)
            return;
        const MeasureRun &run = opened->read.run;
        // The target the controls show once set to the file's (checked again when they are).
        Target &t = opened->target;
        t.eotf = run.header.target.eotf == Eotf::Gamma || run.header.target.eotf == Eotf::Srgb
                     ? run.header.target.eotf
                     : Eotf::Bt1886;
        if (t.eotf == Eotf::Gamma) {
            const double scale = std::pow(10.0, gammaDecimals);
            t.gamma =
                qBound(gammaLow, std::round(run.header.target.gamma * scale) / scale, gammaHigh);
        }
        opened->planned = PatchesOfReadings(run.readings);
        opened->results = ComputeResults(run.readings, t);
        opened->charts =
            BuildMeasureCharts(opened->planned, run.readings, opened->results, run.header.range);
    });
    const QString before = statusText();
    setStatus(QStringLiteral("Opening %1…").arg(QDir::toNativeSeparators(path)));
    opening_ = true;
    {
        QEventLoop wait;
        connect(worker, &QThread::finished, &wait, &QEventLoop::quit);
        worker->start();
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    worker->wait();
    delete worker;
    opening_ = false;
    MeasureRead &read = opened->read;
    if (!read.ok) {
        setStatus(before);
        *error = read.error;
        return false;
    }
    header_ = read.run.header;
    readings_ = std::move(read.run.readings);
    planned_ = std::move(opened->planned);
    tableMeasured_ = -1;
    range_ = header_.range;
    Progress_PB->setRange(0, qMax(1, planned_.size()));
    Progress_PB->setValue(readings_.size());
    setTargetControls(header_.target);
    const Target shown = target();
    if (shown.eotf == opened->target.eotf && shown.gamma == opened->target.gamma) {
        results_ = std::move(opened->results);
        charts_ = std::move(opened->charts);
        showResults();
    } else {
        recompute();
    }
    setStatus(QStringLiteral("Opened %1: %2 readings of %3.")
                  .arg(QDir::toNativeSeparators(path))
                  .arg(readings_.size())
                  .arg(header_.series));
    showState();
    return true;
}

bool MeasureWindow::saveMeasurement(const QString &path, QString *error) const {
    MeasureRun run;
    run.header = header_;
    // The results columns follow the target chosen now.
    run.header.target = target();
    run.readings = readings_;
    return WriteMeasureCsv(path, run, error);
}

bool MeasureWindow::exportChartPng(const QString &path, QString *error) const {
    const int tab = Tabs_TW->currentIndex() - 1; // the readings' tab comes first
    const ChartWidget *chart = charts_w_.value(qBound(0, tab, int(charts_w_.size()) - 1));
    return chart->savePng(path, QSize(1200, 800), 1.0, error);
}

bool MeasureWindow::exportPdfReport(const QString &path, QString *error) const {
    MeasureReport report;
    report.title = QStringLiteral("Measurement report: %1").arg(header_.series);
    const MeasureHeader &h = header_;
    report.setup << QStringLiteral("Signal: %1%2 range, %3 patch")
                        .arg(h.signalFormat.isEmpty() ? QString()
                                                      : h.signalFormat + QStringLiteral(", "))
                        .arg(h.range == HdmiRange::Full ? QStringLiteral("full")
                                                        : QStringLiteral("standard"))
                        .arg(h.window == QStringLiteral("field")
                                 ? QStringLiteral("full-field")
                                 : h.window + QStringLiteral(" window"));
    report.setup << QStringLiteral("Meter: %1%2")
                        .arg(h.meter.isEmpty() ? QStringLiteral("unknown") : h.meter)
                        .arg(h.meterArguments.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" (%1)").arg(
                                       h.meterArguments.join(QLatin1Char(' '))));
    if (!h.correction.isEmpty())
        report.setup << QStringLiteral("Correction: %1").arg(h.correction);
    report.setup << QStringLiteral("Target: %1, white D65, Rec.709 primaries")
                        .arg(
                            Target_CB->currentIndex() == TargetGamma
                                ? QStringLiteral("power gamma %1").arg(Gamma_SB->value(), 0, 'f', 2)
                                : Target_CB->currentText());
    report.setup << QStringLiteral("Readings: %1").arg(readings_.size());
    report.summary = summaryLines();
    report.charts = charts_;
    report.logLuminance = LogScale_CK->isChecked();
    return WriteMeasureReportPdf(path, report, error);
}

void MeasureWindow::openAction() {
    const QString path = dialogs_->openFile(this, QStringLiteral("Measurements (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!openMeasurement(path, &error))
        dialogs_->messageBox(this,
                             QStringLiteral("The measurement could not be opened: %1").arg(error));
}

void MeasureWindow::saveAction() {
    const QString path = dialogs_->saveFile(this, QStringLiteral("Measurement.csv"),
                                            QStringLiteral("Measurements (*.csv)"));
    if (path.isEmpty())
        return;
    QString error = CheckOutputFiles({OutputFile{QString(), path}});
    if (error.isEmpty())
        saveMeasurement(path, &error);
    if (!error.isEmpty())
        dialogs_->messageBox(this,
                             QStringLiteral("The measurement could not be saved: %1").arg(error));
    else
        setStatus(QStringLiteral("Saved %1.").arg(QDir::toNativeSeparators(path)));
}

void MeasureWindow::exportPngAction() {
    const QString path =
        dialogs_->saveFile(this, QStringLiteral("Chart.png"), QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportChartPng(path, &error))
        dialogs_->messageBox(this, QStringLiteral("The chart could not be saved: %1").arg(error));
    else
        setStatus(QStringLiteral("Saved %1.").arg(QDir::toNativeSeparators(path)));
}

void MeasureWindow::exportPdfAction() {
    const QString path =
        dialogs_->saveFile(this, QStringLiteral("Report.pdf"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportPdfReport(path, &error))
        dialogs_->messageBox(this, QStringLiteral("The report could not be saved: %1").arg(error));
    else
        setStatus(QStringLiteral("Saved %1.").arg(QDir::toNativeSeparators(path)));
}

void MeasureWindow::closeEvent(QCloseEvent *event) {
    // Nothing keeps measuring behind a closed window: the run stops with the generator on its
    // last acknowledged patch, and the meter (spotread's process) ends now. A reading under way
    // is dropped (the meter's close says so), so the run ends here and the generator is free.
    if (loop_)
        loop_->stop();
    if (live_)
        live_->stop();
    endMeter();
    showState();
    event->accept();
}

// ---- Live balance bars --------------------------------------------------------------------

LiveBalanceBars::LiveBalanceBars(QWidget *parent) : QWidget(parent) {
    setMinimumSize(minimumSizeHint());
}

void LiveBalanceBars::setBalance(const Rgb &balance) {
    balance_ = balance;
    auto text = [](double v) {
        return std::isfinite(v) ? QString::number(v, 'f', 1) : QStringLiteral("none");
    };
    setAccessibleDescription(QStringLiteral("Red %1 %, green %2 %, blue %3 %")
                                 .arg(text(balance.r), text(balance.g), text(balance.b)));
    update();
}

void LiveBalanceBars::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect().adjusted(8, 8, -8, -8);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double labelHeight = fm.height() * 1.2;
    const QRectF plot = area.adjusted(0, 0, 0, -labelHeight);
    // ±10 % around 100 % fills the height: an adjustment of a few percent shows plainly.
    const double span = 10.0;
    const double mid = plot.center().y();
    const auto yOf = [&](double v) {
        return mid - qBound(-span, v - 100.0, span) / span * plot.height() / 2;
    };
    const double values[3] = {balance_.r, balance_.g, balance_.b};
    const QColor colors[3] = {QColor(0xd0, 0x30, 0x30), QColor(0x2a, 0x9a, 0x3a),
                              QColor(0x30, 0x5c, 0xe0)};
    const char *names[3] = {"R", "G", "B"};
    const double slot = plot.width() / 3;
    for (int i = 0; i < 3; ++i) {
        const QRectF column(plot.left() + i * slot + slot * 0.2, plot.top(), slot * 0.6,
                            plot.height());
        if (std::isfinite(values[i])) {
            const double y = yOf(values[i]);
            p.fillRect(QRectF(QPointF(column.left(), std::min(y, mid)),
                              QPointF(column.right(), std::max(y, mid))),
                       colors[i]);
        }
        const QString label = QStringLiteral("%1 %2").arg(
            QLatin1String(names[i]),
            std::isfinite(values[i]) ? QString::number(values[i], 'f', 1) : QStringLiteral("–"));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRectF(plot.left() + i * slot, plot.bottom(), slot, labelHeight),
                   Qt::AlignCenter, label);
    }
    p.setPen(QPen(palette().color(QPalette::WindowText), 2));
    p.drawLine(QPointF(plot.left(), mid), QPointF(plot.right(), mid));
}
