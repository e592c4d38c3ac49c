/*
 * Builds the Measure window: settings for meter, series, target and patch on the left, and
 * readings, five charts and a live readout on the right, all driving a MeasurementRun the window
 * creates and deletes. Each action (start, resume, measure again, live) first asks the run whether
 * it may run, then looks up the series where it needs one, then prepares the meter, and then hands
 * the run LoopSettings and a header. The run answers through signals. Readings and result resets
 * rebuild charts_, refill the table and the summary, and state changes enable or disable controls
 * in showState. Charts are drawn only when their tab is shown, tracked by chartShown_, and the
 * readings table's column widths grow from tableMeasured_ onward instead of being measured anew
 * each time. An optional LiveFeed mirrors live mode to followers, and the File menu opens and
 * saves CSV runs and exports a PNG chart or a PDF report through dialogs_.
 */
#include "measurewindow/MeasureWindow.h"

#include "measureview/ChartTableModel.h"
#include "measureview/ChartWidget.h"
#include "measurewindow/MeasureReport.h"
#include "measurewindow/ReadingsTableModel.h"
#include "meter/SpotreadMeter.h"
#include "platform/Platform.h"
#include "protocol/CommandWords.h"
#include "session/GeneratorSession.h"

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

// Pages of MeterPages in the order buildControls adds them; Meter_CB index 1 (spotread) selects
// SpotreadPage and any other index selects SimulatedPage.
enum { SimulatedPage = 0, SpotreadPage = 1 };
// Indexes of Target_CB's items in the order they are added; target() and setTargetControls
// translate between these and Eotf.
enum { TargetBt1886 = 0, TargetGamma = 1, TargetSrgb = 2 };

// A NaN or infinite value shows as a dash rather than "nan" or "inf"; for example Number(2.45678,
// 2) gives "2.46", and Number(NAN, 2) gives "–".
QString Number(double value, int decimals) {
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("–");
}

// A control with its label, named for screen readers after the label. The name is set once the
// control is in the window (NameAfterLayout): named while still parentless, the accessibility
// bridge would keep it as a window of its own.
const char *const kPendingName = "hxtPendingAccessibleName";
// Sets the object name at once but only parks the accessible name in a dynamic property; returning
// the widget lets a call wrap the widget's construction.
template <typename W> W *Named(W *widget, const char *objectName, const QString &accessibleName) {
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->setProperty(kPendingName, accessibleName);
    return widget;
}

// Must run after buildControls and buildMenu, once every control sits in the window's tree;
// findChildren reaches every descendant, including those inside group boxes, stacked pages and
// tabs.
void NameAfterLayout(QWidget *window) {
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const QVariant name = w->property(kPendingName);
        // A name already set directly wins, as for the chart tables and the editable boxes' line
        // edits.
        if (name.isValid() && w->accessibleName().isEmpty())
            w->setAccessibleName(name.toString());
    }
    // A list's popup is a focusable list of its own.
    for (QComboBox *box : window->findChildren<QComboBox *>())
        box->view()->setAccessibleName(QStringLiteral("%1 choices").arg(box->accessibleName()));
}

// Falls back to the buddy itself as parent when the buddy has none; controls made by buildControls
// have the window as parent, so their labels start in the window.
QLabel *BuddyLabel(const QString &text, QWidget *buddy) {
    // Parented at once: a parentless widget is taken for a window of its own by screen readers.
    auto *label = new QLabel(text, buddy->parentWidget() ? buddy->parentWidget() : buddy);
    // The buddy takes focus when the label's & mnemonic is pressed, which is how keys like Alt+M
    // reach a form's control.
    label->setBuddy(buddy);
    return label;
}

// Rows whose cells the readings' columns are sized to: all of a small table, and of a large one
// its ends and an even spread between; the rows of each column's extremes are added by the caller.
QVector<int> SampleRows(int rows) {
    // Up to 1000 rows every row is sampled. Above that, 250 rows from each end plus 500 spread
    // rows give at most 1000 entries. With 10 000 rows the spread runs from 10000·1/501 = 19 to
    // 10000·500/501 = 9980.
    constexpr int kAll = 1000, kEnds = 250, kSpread = 500;
    QVector<int> out;
    // Also covers zero or negative rows: the loop below adds nothing and the list is empty.
    if (rows <= kAll) {
        out.reserve(rows);
        for (int i = 0; i < rows; ++i)
            out << i;
        return out;
    }
    // Rows may repeat between the ends and the spread; fitting a row twice only costs time.
    out.reserve(2 * kEnds + kSpread);
    for (int i = 0; i < kEnds; ++i)
        out << i << rows - 1 - i;
    for (int i = 1; i <= kSpread; ++i)
        out << int(qint64(rows) * i / (kSpread + 1));
    return out;
}

} // namespace

// ---- Building -----------------------------------------------------------------------------

MeasureWindow::MeasureWindow(GeneratorSession *session, Dialogs *dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window), session_(session), dialogs_(dialogs) {
    // The object names here and below are what NameAfterLayout and lookups by name go by.
    setObjectName(QStringLiteral("MeasureWindow"));
    setWindowTitle(QStringLiteral("Measure"));
    setAccessibleName(QStringLiteral("Measure"));
    // run_ must exist before buildControls, whose readings model holds pointers into the run's
    // planned patches, readings and results.
    run_ = new MeasurementRun(session_, this);
    // The window, the history list and the web remote send nothing while the run holds the
    // session.
    run_->setHoldReason(
        QStringLiteral("Measuring in the Measure window: nothing else is sent until it stops."));
    // Builds the root layout, which buildMenu needs for setMenuBar, so the order of these two
    // calls matters.
    buildControls();
    buildMenu();
    // Run after both builders, when every control has its final parent.
    NameAfterLayout(this);
    // The combo boxes already got their first items before their signals were connected, so the
    // meter page and the gamma box are set to match by hand.
    showMeterPage();
    showTargetControls();
    // A new reading and a reading measured again both go through onReading, which refits the table
    // from that row.
    connect(run_, &MeasurementRun::readingAdded, this, &MeasureWindow::onReading);
    connect(run_, &MeasurementRun::readingChanged, this, &MeasureWindow::onReading);
    connect(run_, &MeasurementRun::resultsReset, this, &MeasureWindow::onResultsReset);
    connect(run_, &MeasurementRun::progress, this, &MeasureWindow::onProgress);
    connect(run_, &MeasurementRun::message, this, &MeasureWindow::setStatus);
    // onProgress only sets the time left when the estimate is finite, so the label is cleared once
    // the run ends.
    connect(run_, &MeasurementRun::finished, this, [this] { TimeLeft_L->clear(); });
    connect(run_, &MeasurementRun::stateChanged, this, [this] { showState(); });
    connect(run_, &MeasurementRun::instruction, this, &MeasureWindow::onInstruction);
    connect(run_, &MeasurementRun::liveReading, this, &MeasureWindow::onLiveReading);
    // Keeps the combo on the run's live step, whether that step came from this window, from
    // stepLive or from the feed; the feed learns which step is now on screen.
    connect(run_, &MeasurementRun::liveStepChanged, this, [this](int step) {
        LivePatch_CB->setCurrentIndex(step);
        if (feed_)
            feed_->stepShown(step);
    });
    connect(run_, &MeasurementRun::liveFinished, this, &MeasureWindow::onLiveFinished);
    // Gives the run the initial target before the first charts are built from its empty results;
    // showState then enables the controls for an idle run.
    recompute();
    onResultsReset();
    showState();
}

// Order matters here: signals are cut first, the feed is told next, and the run is deleted last.
MeasureWindow::~MeasureWindow() {
    // A run's end said while this window's widgets are going would reach none of them.
    run_->disconnect(this);
    // A reading under way would end live mode after this window is gone: followers learn now.
    if (feed_)
        feed_->ended(QStringLiteral("the Measure window was closed"));
    // The run stops, its meter ends its process, and the generator is free again.
    delete run_;
}

// The File menu; the actions that depend on having readings are kept in members so showState can
// enable them.
void MeasureWindow::buildMenu() {
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MeasureMenuBar"));
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MeasureFileMenu"));
    // Adds one File action with its shortcut and connects it to a member slot; `auto slot` lets
    // each call pass a different member function.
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
    // showState checks save_ before touching these three, so it may run before buildMenu has made
    // them.
    save_ = item(QStringLiteral("&Save Measurement…"), "SaveMeasurement", QKeySequence::Save,
                 &MeasureWindow::saveAction);
    file->addSeparator();
    exportPng_ = item(QStringLiteral("Export Chart as &PNG…"), "ExportChartPng",
                      QKeySequence(QStringLiteral("Ctrl+E")), &MeasureWindow::exportPngAction);
    exportPdf_ = item(QStringLiteral("Export &Report as PDF…"), "ExportReportPdf",
                      QKeySequence(QStringLiteral("Ctrl+P")), &MeasureWindow::exportPdfAction);
    file->addSeparator();
    // QWidget::close goes through closeEvent, which stops the run and ends the meter.
    QAction *close = file->addAction(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("CloseMeasure"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    // layout() is the root layout buildControls installed on the window.
    layout()->setMenuBar(bar);
}

// Both columns go into one horizontal layout: the settings column, capped at 380 pixels, and the
// tabs, which take the remaining width with stretch 1.
void MeasureWindow::buildControls() {
    auto *root = new QHBoxLayout(this);

    // ---- The settings, on the left.
    auto *settings = new QWidget(this);
    auto *left = new QVBoxLayout(settings);
    left->setContentsMargins(0, 0, 0, 0);

    auto *meterBox = new QGroupBox(QStringLiteral("Meter"), settings);
    auto *meterForm = new QFormLayout(meterBox);
    // Controls are created with the window as parent and moved to their place when a layout takes
    // them.
    Meter_CB = Named(new QComboBox(this), "Meter_CB", QStringLiteral("Meter"));
    Meter_CB->addItem(QStringLiteral("Simulated meter"));
    Meter_CB->addItem(QStringLiteral("ArgyllCMS spotread"));
    meterForm->addRow(BuddyLabel(QStringLiteral("&Meter:"), Meter_CB), Meter_CB);
    // Page order must match SimulatedPage and SpotreadPage: simPage is added before spotPage
    // below.
    MeterPages = new QStackedWidget(meterBox);
    auto *simPage = new QWidget(this);
    auto *simForm = new QFormLayout(simPage);
    simForm->setContentsMargins(0, 0, 0, 0);
    Display_LE = Named(new QLineEdit(this), "Display_LE", QStringLiteral("Display model"));
    // Short enough for the field at the window's size; the full form is in the tool tip.
    Display_LE->setPlaceholderText(QStringLiteral("ideal, e.g. gamma=2.2"));
    // The tooltip lists DisplayModelKeys one per line after the general form.
    Display_LE->setToolTip(QStringLiteral("Empty for an ideal display, or key=value items "
                                          "separated by commas, e.g. gamma=2.2,red-gain=1.05:\n") +
                           DisplayModelKeys().join(QLatin1Char('\n')));
    simForm->addRow(BuddyLabel(QStringLiteral("&Display model:"), Display_LE), Display_LE);
    auto *spotPage = new QWidget(this);
    auto *spotForm = new QFormLayout(spotPage);
    spotForm->setContentsMargins(0, 0, 0, 0);
    SpotPort_CB = Named(new QComboBox(this), "SpotPort_CB", QStringLiteral("Instrument port"));
    // Each port item's data is the number prepareMeter passes on; 0 goes with the default item,
    // and readArgyllLists rebuilds the list with the same first item.
    SpotPort_CB->addItem(QStringLiteral("spotread's default"), 0);
    DisplayType_CB = Named(new QComboBox(this), "DisplayType_CB", QStringLiteral("Display type"));
    // An empty string as data is what prepareMeter hands over for no chosen display type.
    DisplayType_CB->addItem(QStringLiteral("the instrument's default"), QString());
    Correction_CB = Named(new QComboBox(this), "Correction_CB", QStringLiteral("Correction"));
    // Editable so a correction file's path can be typed; NoInsert keeps typed text out of the
    // list, and prepareMeter reads currentText, so the typed path is used as it stands.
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
    // grayscale-21 is made the current series; if SeriesNames lacks it, it is inserted as the
    // second item first, so setCurrentText below always finds it.
    Series_CB->addItems(SeriesNames());
    const int grey21 = Series_CB->findText(QStringLiteral("grayscale-21"));
    if (grey21 < 0)
        Series_CB->insertItem(1, QStringLiteral("grayscale-21"));
    Series_CB->setCurrentText(QStringLiteral("grayscale-21"));
    // Made editable only after the current text is set, so the default is chosen from the list.
    Series_CB->setEditable(true); // grayscale-N and a file of levels are typed
    Series_CB->setInsertPolicy(QComboBox::NoInsert);
    Series_CB->lineEdit()->setAccessibleName(QStringLiteral("Series name or file"));
    runForm->addRow(BuddyLabel(QStringLiteral("&Series:"), Series_CB), Series_CB);
    Target_CB = Named(new QComboBox(this), "Target_CB", QStringLiteral("Target"));
    Target_CB->addItem(QStringLiteral("BT.1886 (measured black)"));
    Target_CB->addItem(QStringLiteral("Power gamma"));
    Target_CB->addItem(QStringLiteral("sRGB"));
    runForm->addRow(BuddyLabel(QStringLiteral("&Target:"), Target_CB), Target_CB);
    // Range 1–4 with two decimals; openMeasurement fits a file's gamma to these same limits.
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
    // Each item carries its percent as data, which loopSettings reads back; findData gives −1 when
    // there is no 10 % size, and qMax turns that into the first item.
    for (double p : WindowSizePercents())
        WindowSize_CB->addItem(QStringLiteral("%1 %").arg(p), p);
    WindowSize_CB->setCurrentIndex(qMax(0, WindowSize_CB->findData(10.0)));
    runForm->addRow(BuddyLabel(QStringLiteral("&Window size:"), WindowSize_CB), WindowSize_CB);
    Settle_SB = Named(new QSpinBox(this), "Settle_SB", QStringLiteral("Settle time"));
    // Settle time runs from 0 to 60 000 ms in steps of 100 ms, starting at 500 ms.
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
    // A range of 0..1 at 0 shows an empty bar until the first onProgress.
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
    // The model reads the run's vectors through these pointers; fillTable tells it when rows
    // change.
    readingsModel_ =
        new ReadingsTableModel(&run_->planned(), &run_->readings(), &run_->results(), this);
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

    // Tab i of this list is Tabs_TW tab i + 1, because Readings is tab 0; hence showChart(index −
    // 1) everywhere.
    const QStringList tabs = {QStringLiteral("&Luminance"), QStringLiteral("&Gamma"),
                              QStringLiteral("RGB &Balance"), QStringLiteral("&ΔE2000"),
                              QStringLiteral("&u′v′ Diagram")};
    for (int i = 0; i < tabs.size(); ++i) {
        auto *page = new QWidget(this);
        auto *layout = new QVBoxLayout(page);
        auto *split = new QSplitter(Qt::Vertical, page);
        // Each chart sits above its own table in a vertical splitter that gives them height 3:1;
        // the table shows the chart's table model.
        auto *chart = new ChartWidget(split);
        chart->setObjectName(QStringLiteral("Chart%1").arg(i));
        auto *table = new QTableView(split);
        table->setObjectName(QStringLiteral("ChartTable%1").arg(i));
        // Set directly rather than through Named: "&Luminance" gives "Luminance table".
        table->setAccessibleName(
            QStringLiteral("%1 table").arg(QString(tabs[i]).remove(QLatin1Char('&'))));
        table->setModel(chart->tableModel());
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        split->addWidget(chart);
        split->addWidget(table);
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 1);
        // Only the luminance chart gets a log-scale switch; exportPdfReport passes its state into
        // the report.
        if (i == 0) {
            LogScale_CK = Named(new QCheckBox(QStringLiteral("Lo&g scale"), this), "LogScale_CK",
                                QStringLiteral("Log scale"));
            layout->addWidget(LogScale_CK);
            connect(LogScale_CK, &QCheckBox::toggled, chart, &ChartWidget::setLogScale);
        }
        layout->addWidget(split);
        // charts_w_ is in tab order, which showChart pairs with the order of charts_.all().
        charts_w_ << chart;
        Tabs_TW->addTab(page, tabs[i]);
    }
    // The Live tab is index 6; its showChart(5) returns at once, since there are five chart
    // widgets, numbered 0 to 4.
    Tabs_TW->addTab(buildLivePage(), QStringLiteral("Li&ve"));
    Tabs_TW->tabBar()->setAccessibleName(QStringLiteral("Views"));
    connect(Tabs_TW, &QTabWidget::currentChanged, this,
            [this](int index) { showChart(index - 1); });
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
    // The live patch list follows the series only while idle; a series that cannot be found leaves
    // the list empty.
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
    // Start, resume and measure again all show their failure reason in the status line.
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
    // A new selection can enable or disable Measure Again.
    connect(Readings_TV->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { showState(); });
    connect(Pause_PB, &QPushButton::clicked, this, &MeasureWindow::togglePause);
    connect(Stop_PB, &QPushButton::clicked, this, &MeasureWindow::stop);
    // Fills the corrections found on disk before the user asks spotread for its lists.
    fillCorrections();
    // The series was chosen before this signal was connected, so it is emitted once by hand to
    // fill LivePatch_CB, which buildLivePage has already made.
    emit Series_CB->currentTextChanged(Series_CB->currentText());
}

// Live mode's tab: start and stop, patch choice and steps, four large figures and the balance
// bars.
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
    // 3.2 times the window's font size, bold.
    big.setPointSizeF(big.pointSizeF() * 3.2);
    big.setBold(true);
    auto *grid = new QGridLayout;
    // Each figure takes two grid rows, its caption above its value: CCT at row 1, column 0 lands
    // in grid rows 2 and 3.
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

    // A single button toggles live mode; showState changes its text and accessible name to match.
    connect(Live_PB, &QPushButton::clicked, this, [this] {
        if (liveRunning()) {
            stopLive();
            return;
        }
        QString error;
        if (!startLive(&error))
            setStatus(error);
    });
    // When live, stepping goes through the run; when idle, it only moves the combo, clamped to the
    // first and last patch.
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
    // activated fires only on the user's choice, not on setCurrentIndex, so the liveStepChanged
    // handler setting the index does not send the step back to the run.
    connect(LivePatch_CB, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { run_->setLiveStep(index); });
    return page;
}

void MeasureWindow::showMeterPage() {
    // Any index other than 1 shows the simulated page.
    MeterPages->setCurrentIndex(Meter_CB->currentIndex() == 1 ? SpotreadPage : SimulatedPage);
}

// Called alongside recompute but never does the recompute itself; callers follow it with
// recompute() as needed.
void MeasureWindow::showTargetControls() {
    // BT.1886 is 2.4 by definition; sRGB has its own curve.
    const int t = Target_CB->currentIndex();
    Gamma_SB->setEnabled(t == TargetGamma);
    if (t == TargetBt1886) {
        // Blocked so the forced 2.4 does not fire valueChanged, and with it recompute, a second
        // time.
        const QSignalBlocker block(Gamma_SB);
        Gamma_SB->setValue(2.4);
    }
}

// Folders that do not exist yield no files. Clearing the list also drops a typed path.
void MeasureWindow::fillCorrections() {
    // ArgyllCMS keeps installed corrections (oeminst, ccxxmake) in its data folders.
    QStringList folders;
    for (const QString &base :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir(base).filePath(QStringLiteral("ArgyllCMS"))
                << QDir(base).filePath(QStringLiteral("color/argyll/ref"));
    Correction_CB->clear();
    // The first, empty item means no correction: prepareMeter and header pass the trimmed empty
    // text on as it is.
    Correction_CB->addItem(QString());
    Correction_CB->setItemData(0, QStringLiteral("none"), Qt::AccessibleTextRole);
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QString &name :
             dir.entryList({QStringLiteral("*.ccmx"), QStringLiteral("*.ccss")}, QDir::Files))
            Correction_CB->addItem(dir.filePath(name));
    }
}

// Runs spotread's usage listing in the background; the button stays disabled until the reader
// reports a list or a failure.
void MeasureWindow::readArgyllLists() {
    QString why;
    const QString program = FindSpotread(spotreadProgram_, &why);
    // No program found: the reason goes to the status line and nothing is started.
    if (program.isEmpty()) {
        setStatus(why);
        return;
    }
    // While usage_ holds a reader, a second request starts none.
    if (usage_)
        return;
    usage_ = new SpotreadUsageReader(this);
    ReadLists_PB->setEnabled(false);
    setStatus(QStringLiteral("Asking ArgyllCMS for its instruments…"));
    // Both lists are rebuilt from their default first item. A display type's data is its first
    // selector, which value(0) makes an empty string when there is none.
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
        // deleteLater because this runs inside the reader's own signal.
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

bool MeasureWindow::prepareMeter(QString *error) {
    // Which half of MeterSettings is filled depends on the meter chosen; the other half keeps its
    // defaults.
    MeterSettings s;
    if (Meter_CB->currentIndex() == 1) {
        s.kind = MeterSettings::Kind::Spotread;
        s.spotread.program = spotreadProgram_;
        s.spotread.port = SpotPort_CB->currentData().toInt();
        s.spotread.displayType = DisplayType_CB->currentData().toString();
        s.spotread.correction = Correction_CB->currentText().trimmed();
    } else {
        // A model that does not parse stops here with the parser's reason; the run's meter is left
        // as it was.
        const DisplayModelParse parsed = ParseDisplayModel(Display_LE->text().trimmed());
        if (!parsed.ok) {
            *error = QStringLiteral("The display model cannot be used: %1").arg(parsed.error);
            return false;
        }
        s.display = parsed.model;
    }
    return run_->prepareMeter(s, error);
}

LoopSettings MeasureWindow::loopSettings() const {
    LoopSettings s;
    // Full field when Patch_CB is on index 1; the window percent is read either way.
    s.field = Patch_CB->currentIndex() == 1;
    s.windowPercent = WindowSize_CB->currentData().toDouble();
    s.settleMs = Settle_SB->value();
    return s;
}

// Each check runs only while no problem has been found, so the first reason wins. prepareMeter's
// result is ignored because its reason lands in problem, and error may be null.
bool MeasureWindow::start(QString *error) {
    QString problem = run_->whyNoRunNow();
    SeriesLookup found;
    if (problem.isEmpty()) {
        found = FindSeries(Series_CB->currentText().trimmed());
        if (!found.ok)
            problem = found.error;
    }
    if (problem.isEmpty())
        prepareMeter(&problem);
    if (problem.isEmpty()) {
        tableMeasured_ = -1; // a new series: the columns are sized afresh
        if (run_->start(found.series, loopSettings(), header(), &problem))
            return true;
    }
    if (error)
        *error = problem;
    return false;
}

// No series is looked up: the run continues its own planned patches with the current loop settings
// and header.
bool MeasureWindow::resumeRun(QString *error) {
    QString problem = run_->whyNoRunNow();
    if (problem.isEmpty())
        prepareMeter(&problem);
    if (problem.isEmpty() && run_->resume(loopSettings(), header(), &problem))
        return true;
    if (error)
        *error = problem;
    return false;
}

// A row of −1 from selectedRow, or any row past the readings, is refused before the run is asked.
bool MeasureWindow::measureAgain(int row, QString *error) {
    QString problem;
    if (row < 0 || row >= readings().size())
        problem = QStringLiteral("Select a reading to measure again.");
    if (problem.isEmpty())
        problem = run_->whyNoRunNow();
    if (problem.isEmpty())
        prepareMeter(&problem);
    if (problem.isEmpty() && run_->measureAgain(row, loopSettings(), header(), &problem))
        return true;
    if (error)
        *error = problem;
    return false;
}

// The first selected row, or −1 when nothing is selected; selection is by whole rows.
int MeasureWindow::selectedRow() const {
    const QModelIndexList rows = Readings_TV->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void MeasureWindow::togglePause() {
    run_->togglePause();
}

void MeasureWindow::stop() {
    run_->stop();
}

// Charts are rebuilt from all readings on every reading; the table is not, and is refitted from
// this row.
void MeasureWindow::onReading(int row) {
    // The table shows that row afresh, not only the rows after the last one it had.
    tableMeasured_ = std::min(tableMeasured_, row);
    charts_ = BuildMeasureCharts(run_->planned(), readings(), results(), run_->range());
    showResults();
    Readings_TV->scrollTo(readingsModel_->index(row, 0));
}

// openedCharts_ is set only during openMeasurement's call to run_->open; a reset emitted inside it
// takes the charts built on the worker instead of building them again.
void MeasureWindow::onResultsReset() {
    if (openedCharts_) {
        charts_ = std::move(*openedCharts_);
        openedCharts_.reset();
    } else {
        charts_ = BuildMeasureCharts(run_->planned(), readings(), results(), run_->range());
    }
    showResults();
}

void MeasureWindow::onProgress(int done, int total, double secondsLeft) {
    // qMax keeps the range from becoming 0..0, which a QProgressBar shows as a busy indicator.
    Progress_PB->setRange(0, qMax(1, total));
    Progress_PB->setValue(done);
    if (std::isfinite(secondsLeft))
        TimeLeft_L->setText(QStringLiteral("Time left: %1").arg(DurationText(secondsLeft)));
}

// Modal: the run waits until the user answers.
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
    // The meter is checked again after the dialog, since the run may have ended its meter while
    // the dialog was open.
    if (!run_->meter())
        return;
    // Cancel, or having no dialogs to ask, stops the run and ends the meter.
    if (answer == Dialogs::Answer::Action) {
        run_->proceed();
    } else {
        run_->stop();
        run_->endMeter();
    }
}

// ---- Live mode ----------------------------------------------------------------------------

bool MeasureWindow::startLive(QString *error) {
    QString problem = run_->whyNoRunNow();
    SeriesLookup found;
    if (problem.isEmpty()) {
        found = FindSeries(Series_CB->currentText().trimmed());
        if (!found.ok)
            problem = found.error;
    }
    if (problem.isEmpty())
        prepareMeter(&problem);
    // An empty patch list gives index −1, which is taken as step 0.
    const int step = qMax(0, LivePatch_CB->currentIndex());
    if (problem.isEmpty() &&
        run_->startLive(found.series.patches, step, loopSettings(), &problem)) {
        if (feed_) {
            QStringList names;
            for (const Patch &p : std::as_const(found.series.patches))
                names << p.name;
            feed_->started(names, step);
        }
        emit liveChanged(true);
        return true;
    }
    if (error)
        *error = problem;
    return false;
}

void MeasureWindow::stopLive() {
    // Only asks the live reader to stop; onLiveFinished tells the feed and emits liveChanged when
    // it has ended.
    if (run_->live())
        run_->live()->stop();
}

void MeasureWindow::stepLive(int delta) {
    // From the step already asked for: two quick taps move two patches.
    if (liveRunning())
        run_->setLiveStep(run_->live()->stepAhead() + delta);
}

// Replaces any earlier feed, cutting its signals to this window first; a null feed just detaches.
void MeasureWindow::setLiveFeed(LiveFeed *feed) {
    if (feed_)
        disconnect(feed_, nullptr, this, nullptr);
    feed_ = feed;
    if (!feed_)
        return;
    // Queued: a request arrives inside a socket's signal, and showing a patch waits for the
    // generator's reply in a nested loop.
    connect(
        feed_, &LiveFeed::stepRequested, this, [this](int step) { run_->setLiveStep(step); },
        Qt::QueuedConnection);
}

// The reading is kept in lastLive_, shown, published to the feed and re-emitted, in that order.
void MeasureWindow::onLiveReading(const LiveReading &reading) {
    lastLive_ = reading;
    // Three decimals below 10 cd/m², two above: 0.0512 gives "0.051" and 120.456 gives "120.46".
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

void MeasureWindow::onLiveFinished(const QString &why) {
    if (feed_)
        feed_->ended(why);
    emit liveChanged(false);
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

// Sets the controls and then recomputes; openMeasurement uses setTargetControls alone and decides
// when to recompute itself.
void MeasureWindow::setTarget(const Target &target) {
    setTargetControls(target);
    recompute();
}

void MeasureWindow::setTargetControls(const Target &target) {
    {
        // Both blocked so neither change fires recompute; for BT.1886, showTargetControls then
        // overwrites the gamma with 2.4.
        const QSignalBlocker a(Target_CB), b(Gamma_SB);
        Target_CB->setCurrentIndex(target.eotf == Eotf::Gamma  ? TargetGamma
                                   : target.eotf == Eotf::Srgb ? TargetSrgb
                                                               : TargetBt1886);
        Gamma_SB->setValue(target.gamma);
    }
    showTargetControls();
}

void MeasureWindow::recompute() {
    // The run takes the target from the controls through target().
    run_->setTarget(target());
}

// Run after every reading or reset, so every chart's drawn flag is cleared here.
void MeasureWindow::showResults() {
    // Only the chart on screen is drawn anew now; the others when their tab is shown.
    chartShown_.fill(false, charts_w_.size());
    showChart(Tabs_TW->currentIndex() - 1);
    fillTable();
    showSummary();
}

// Draws chart index from charts_ unless it is already drawn since the last showResults; index −1
// (Readings) and 5 (Live) fall outside and do nothing.
void MeasureWindow::showChart(int index) const {
    const QVector<const ChartData *> all = charts_.all();
    if (index < 0 || index >= charts_w_.size() || index >= all.size() || chartShown_.at(index))
        return;
    charts_w_[index]->setChartData(*all[index]);
    chartShown_[index] = true;
}

// Tells the model which rows changed, then fits each column's width to a sample of rows and to the
// rows not yet fitted, growing widths and never shrinking them unless everything is resized.
void MeasureWindow::fillTable() {
    // A new series or a loaded run sizes the columns afresh; a reading or another target only
    // widens them, to the new readings' rows and to the ΔE2000 column, which the target's black
    // changes in every row. (Sizing every column to all of its rows after each reading cost a
    // 256-step run about 100 ms a reading; a cell at a time, a saved run of 100 000 readings
    // minutes.)
    const bool resizeAll =
        tableMeasured_ < 0 || readingsModel_->rowCount() != run_->planned().size();
    // Only rows that have both a reading and a result are counted as measured.
    const int measured = std::min(readings().size(), results().rows.size());
    // On a full resize the loop over new rows is skipped (firstNew = measured), since the sample
    // and extremes cover the table.
    const int firstNew = resizeAll ? measured : std::min(tableMeasured_, measured);
    if (resizeAll)
        readingsModel_->reset();
    else
        readingsModel_->refresh(firstNew);
    const int columns = readingsModel_->columnCount();
    // The ΔE2000 column is the last one.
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
    const QVector<int> sample = SampleRows(run_->planned().size());
    for (int c = 0; c < columns; ++c) {
        // A full resize starts from the heading's hint, so a column can shrink; otherwise it
        // starts from the present width and only grows.
        int width = resizeAll ? header->sectionSizeHint(c) : header->sectionSize(c);
        const auto fit = [&](int row) {
            const QString text = readingsModel_->cellText(row, c);
            if (!text.isEmpty())
                width = std::max(width, int(std::ceil(metrics.horizontalAdvance(text))) + margins);
        };
        // The sample and extreme rows are fitted on a full resize, and for ΔE2000 every time, as
        // its values change in every row.
        if (resizeAll || c == deltaE) {
            for (int row : sample)
                fit(row);
            // A column's widest figure is most often its largest or its most negative value.
            for (int row : readingsModel_->extremeRows(c))
                fit(row);
        }
        // Rows measured since the last fill, or from a row measured again.
        for (int row = firstNew; row < measured; ++row)
            fit(row);
        // resizeSection is called only when the width changes.
        if (width != header->sectionSize(c))
            header->resizeSection(c, width);
    }
    tableMeasured_ = measured;
}

// An empty list with no readings, which showSummary and the PDF report both rely on.
QStringList MeasureWindow::summaryLines() const {
    if (readings().isEmpty())
        return {};
    return ResultSummaryLines(results().summary);
}

void MeasureWindow::showSummary() {
    const QStringList lines = summaryLines();
    Summary_L->setText(lines.isEmpty() ? QStringLiteral("No readings yet.")
                                       : lines.join(QLatin1Char('\n')));
}

// While a run or live mode is under way the settings are locked; the target and gamma stay
// enabled, so the target can change during a run.
void MeasureWindow::showState() {
    const bool run = running();
    const bool live = liveRunning();
    const bool paused = run_->state() == MeasurementRun::State::Paused;
    for (QWidget *w :
         std::initializer_list<QWidget *>{Meter_CB, MeterPages, Series_CB, Patch_CB, Settle_SB})
        w->setEnabled(!run && !live);
    WindowSize_CB->setEnabled(!run && !live && Patch_CB->currentIndex() == 0);
    Start_PB->setEnabled(!run && !live);
    Pause_PB->setEnabled(run);
    Pause_PB->setText(paused ? QStringLiteral("Res&ume") : QStringLiteral("P&ause"));
    Pause_PB->setAccessibleName(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    Stop_PB->setEnabled(run || live);
    const int measured = readings().size();
    // Resume needs some, but not all, planned patches measured.
    Resume_PB->setEnabled(!run && !live && measured > 0 && measured < run_->planned().size());
    // Rows at or past the readings count are planned patches not yet measured, so they cannot be
    // measured again.
    Again_PB->setEnabled(!run && !live && selectedRow() >= 0 && selectedRow() < measured);
    // Live mode cannot start during a run, and Start is disabled during live mode.
    Live_PB->setEnabled(!run);
    Live_PB->setText(live ? QStringLiteral("Stop Li&ve") : QStringLiteral("Start Li&ve"));
    Live_PB->setAccessibleName(live ? QStringLiteral("Stop live mode")
                                    : QStringLiteral("Start live mode"));
    if (save_) {
        // Saving waits until the run stops; the exports only need readings.
        save_->setEnabled(measured > 0 && !run);
        exportPng_->setEnabled(measured > 0);
        exportPdf_->setEnabled(measured > 0);
    }
}

void MeasureWindow::setStatus(const QString &text) {
    Status_L->setText(text);
}

QString MeasureWindow::statusText() const {
    return Status_L->text();
}

// Built afresh at each start, resume or measure again from the controls and the run's meter.
MeasureHeader MeasureWindow::header() const {
    MeasureHeader h;
    h.programVersion =
        QStringLiteral("hxt2416-desktop %1").arg(QCoreApplication::applicationVersion());
    h.range = run_->range();
    const LoopSettings s = loopSettings();
    // E.g. "field" for a full field, or "10%" for a 10 % window.
    h.window = s.field ? QStringLiteral("field") : QStringLiteral("%1%").arg(s.windowPercent);
    // The series as found (a file of levels by its name); what was typed when none is.
    const SeriesLookup found = FindSeries(Series_CB->currentText().trimmed());
    // A series that cannot be found is recorded as the text typed, untrimmed.
    h.series = found.ok ? found.series.name : Series_CB->currentText();
    if (run_->meter()) {
        h.meter = run_->meter()->name();
        h.meterArguments = run_->meter()->arguments();
    }
    // A correction is recorded only for the spotread meter.
    if (Meter_CB->currentIndex() == 1)
        h.correction = Correction_CB->currentText().trimmed();
    h.target = target();
    return h;
}

// ---- Files --------------------------------------------------------------------------------

bool MeasureWindow::openMeasurement(const QString &path, QString *error) {
    // The target the controls can show, fitted on the worker as the controls would fit it.
    const double gammaLow = Gamma_SB->minimum(), gammaHigh = Gamma_SB->maximum();
    const int gammaDecimals = Gamma_SB->decimals();
    const auto fit = [gammaLow, gammaHigh, gammaDecimals](const Target &file) {
        Target t;
        // Any curve other than gamma or sRGB becomes BT.1886. Gamma is rounded to the box's
        // decimals and clamped: 2.456 gives 2.46, and 5.0 gives 4.0.
        t.eotf = file.eotf == Eotf::Gamma || file.eotf == Eotf::Srgb ? file.eotf : Eotf::Bt1886;
        if (t.eotf == Eotf::Gamma) {
            const double scale = std::pow(10.0, gammaDecimals);
            t.gamma = qBound(gammaLow, std::round(file.gamma * scale) / scale, gammaHigh);
        }
        return t;
    };
    // Charted on the worker too: a long run's charts take as long as its results.
    auto charts = std::make_shared<MeasureChartSet>();
    const auto chart = [charts](const QVector<Patch> &planned, const QVector<Reading> &readings,
                                const Results &results, HdmiRange range) {
        *charts = BuildMeasureCharts(planned, readings, results, range);
    };
    // open may post its own messages; on failure the status line is put back.
    const QString before = statusText();
    // Columns are sized afresh for the file's rows.
    tableMeasured_ = -1;
    openedCharts_ = charts;
    const bool opened = run_->open(path, error, fit, chart);
    openedCharts_.reset();
    if (!opened) {
        setStatus(before);
        return false;
    }
    // Shows the file's target, as fitted, without recomputing.
    setTargetControls(run_->header().target);
    // Judged again only when the controls cannot show the file's target.
    recompute();
    showState();
    return true;
}

bool MeasureWindow::saveMeasurement(const QString &path, QString *error) const {
    return run_->save(path, error);
}

bool MeasureWindow::exportChartPng(const QString &path, QString *error) const {
    // The readings' tab comes first.
    const int tab = qBound(0, Tabs_TW->currentIndex() - 1, int(charts_w_.size()) - 1);
    // Draws the chart first if its tab has not been shown since the last results.
    showChart(tab);
    const ChartWidget *chart = charts_w_.value(tab);
    // Saved at 1200×800 pixels at scale 1.0, whatever the widget's size on screen.
    return chart->savePng(path, QSize(1200, 800), 1.0, error);
}

// The setup lines come from the run's header, but the target line comes from the controls as they
// stand now.
bool MeasureWindow::exportPdfReport(const QString &path, QString *error) const {
    MeasureReport report;
    const MeasureHeader &h = run_->header();
    report.title = QStringLiteral("Measurement report: %1").arg(h.series);
    // E.g. "Signal: full range, 10% window patch"; an empty signal format leaves out its part and
    // comma.
    report.setup << QStringLiteral("Signal: %1%2 range, %3 patch")
                        .arg(h.signalFormat.isEmpty() ? QString()
                                                      : h.signalFormat + QStringLiteral(", "))
                        .arg(h.range == HdmiRange::Full ? QStringLiteral("full")
                                                        : QStringLiteral("standard"))
                        .arg(h.window == QStringLiteral("field")
                                 ? QStringLiteral("full-field")
                                 : h.window + QStringLiteral(" window"));
    // The meter's arguments, when there are any, follow in parentheses, joined by spaces.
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
    report.setup << QStringLiteral("Readings: %1").arg(readings().size());
    report.summary = summaryLines();
    report.charts = charts_;
    report.logLuminance = LogScale_CK->isChecked();
    return WriteMeasureReportPdf(path, report, error);
}

// Each action treats an empty path from the dialog as a cancel.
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
    // The output path is checked first; its error, or the save's, ends up in the one message.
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

// The close is always accepted, even during a run or live mode.
void MeasureWindow::closeEvent(QCloseEvent *event) {
    // Nothing keeps measuring behind a closed window: the run stops with the generator on its
    // last acknowledged patch, and the meter (spotread's process) ends now. A reading under way
    // is dropped (the meter's close says so), so the run ends here and the generator is free.
    run_->stop();
    run_->endMeter();
    // Refreshes the controls for the stopped run in case the window is shown again.
    showState();
    event->accept();
}

// ---- Live balance bars --------------------------------------------------------------------

LiveBalanceBars::LiveBalanceBars(QWidget *parent) : QWidget(parent) {
    // The minimum size is fixed at construction from minimumSizeHint.
    setMinimumSize(minimumSizeHint());
}

// Stores the percentages and repaints; screen readers get the figures as a description, with
// "none" for a missing value.
void LiveBalanceBars::setBalance(const Rgb &balance) {
    balance_ = balance;
    auto text = [](double v) {
        return std::isfinite(v) ? QString::number(v, 'f', 1) : QStringLiteral("none");
    };
    setAccessibleDescription(QStringLiteral("Red %1 %, green %2 %, blue %3 %")
                                 .arg(text(balance.r), text(balance.g), text(balance.b)));
    update();
}

// Draws three bars from a 100 % line, each up or down by its distance from 100 %, with its figure
// beneath.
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
    // The plot leaves a strip 1.2 lines high at the bottom for the labels.
    const QRectF plot = area.adjusted(0, 0, 0, -labelHeight);
    // ±10 % around 100 % fills the height: an adjustment of a few percent shows plainly.
    const double span = 10.0;
    const double mid = plot.center().y();
    const auto yOf = [&](double v) {
        // Values are clamped to 90–110 %: 105 % lies a quarter of the plot's height above the
        // middle, and 80 % sits at the bottom edge.
        return mid - qBound(-span, v - 100.0, span) / span * plot.height() / 2;
    };
    const double values[3] = {balance_.r, balance_.g, balance_.b};
    const QColor colors[3] = {QColor(0xd0, 0x30, 0x30), QColor(0x2a, 0x9a, 0x3a),
                              QColor(0x30, 0x5c, 0xe0)};
    const char *names[3] = {"R", "G", "B"};
    // Each bar fills the middle 60 % of its third of the width.
    const double slot = plot.width() / 3;
    for (int i = 0; i < 3; ++i) {
        const QRectF column(plot.left() + i * slot + slot * 0.2, plot.top(), slot * 0.6,
                            plot.height());
        // A missing value draws no bar, only its label with a dash.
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
    // The 100 % line is drawn last, over the bars.
    p.setPen(QPen(palette().color(QPalette::WindowText), 2));
    p.drawLine(QPointF(plot.left(), mid), QPointF(plot.right(), mid));
}
