#pragma once

#include "platform/Platform.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class AboutWindow;
struct ChosenState;
class CommandChannel;
class ControlModel;
class GeneratorSession;
class HistorySaveQuestions;
class HistoryStore;
class PrefsFile;
enum class UserPatternKind;
enum class FormatMenu;
class JsonLinesWriter;
class LiveFeed;
class PreviewProvider;
struct ResolvePatchReport;
class TrafficLogModel;
class TrafficLogWindow;
class WordLink;
class CalibrationLinkWindow;
class WebRemoteWindow;
class MeasureWindow;
class MenuBar1;
class QAction;
class QButtonGroup;
class QComboBox;
class QEventLoop;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTextEdit;
class QTimer;
class QTreeView;
class WordLink;

// Menu item arrays are looked up by name and index on every use, never cached.
#define HXT_ITEM_ARRAY(Name)                                                                       \
    QAction *Name(int index) const {                                                               \
        return menuItem(QStringLiteral(#Name), index);                                             \
    }
#define HXT_MENU_ITEM(Name)                                                                        \
    QAction *Name() const {                                                                        \
        return menuItem(QStringLiteral(#Name), -1);                                                \
    }
#define HXT_SUBMENU(Name)                                                                          \
    QMenu *Name() const {                                                                          \
        return submenu(QStringLiteral(#Name));                                                     \
    }

// `Authorized` as the window names it: the send gate belongs to the generator session, which the
// calibration link shares; reading and writing the field reads and writes the session's.
class AuthorizedField {
public:
    explicit AuthorizedField(GeneratorSession *const &session) : session_(session) {}
    AuthorizedField(const AuthorizedField &) = delete;
    AuthorizedField &operator=(const AuthorizedField &) = delete;
    AuthorizedField &operator=(bool on);
    operator bool() const;

private:
    GeneratorSession *const &session_;
};

// The main window: all state of the program and all its handlers. The methods live in the folder
// of their subsystem (app/, link/, patterns/, uservalues/); the history list and its file live
// without the window in history/ and prefs/.
class Window1 : public QMainWindow {
    Q_OBJECT
public:
    // Creates the controls in their design state and runs their own open handling.
    Window1(Platform platform, MenuBar1 *menuBar, QWidget *parent = nullptr);
    ~Window1() override;

    // ---- Shared state, read-only outside the window's own methods ----------------------------
    AuthorizedField Authorized{session_};
    // Every character received since the last send, and whether they make a complete reply.
    QString Reply() const;
    bool ReplyReceived() const;
    // The ports of the last look at the system's list, and the row the user chose last.
    int SerialPortCount() const;
    int SelectedIndex() const;
    // Recording mode: all patterns, or user patterns only.
    bool RecordAll() const;
    // The last chosen deep-colour depth, kept while a 4:2:2 output hides it.
    int DeepColorState() const;
    // The user's gray border level with its scale; empty for the default border.
    QString BorderValueText() const;
    // The terminal's next key press clears the command field first.
    bool clear_TxText() const { return clearTxText_; }

    // Pattern tables, the catalogue's once BuildPatternTables() ran (empty before).
    const QStringList &Color75PatsUSB() const;
    const QStringList &Color75LBPatNames() const;
    const QStringList &Color100PatsUSB() const;
    const QStringList &Color100LBPatNames() const;
    const QStringList &SpecialPatsUSB() const;
    const QStringList &SpecialLBPatNames() const;
    const QStringList &PlugePatsUSB() const;
    const QStringList &PlugeLBPatNames() const;
    const QStringList &GrayscalePatsUSB() const;
    const QStringList &Grayscale10LBPatNames() const;
    const QStringList &Grayscale100LBPatNames() const;
    const QStringList &Grayscale109LBPatNames() const;
    const QStringList &GrayfieldPatsUSB() const;
    const QStringList &GrayfieldLBPatNames() const;

    // ---- Controls ---------------------------------------------------------------------------
    QGroupBox *GroupBox2 = nullptr, *GroupBox1 = nullptr;
    QTabWidget *Tabs = nullptr;
    QLabel *Label1 = nullptr, *Output_LBL = nullptr, *Label11 = nullptr, *DeepColor_LBL = nullptr;
    QLabel *Label2 = nullptr, *Format_LBL = nullptr, *Ch_LBL = nullptr, *Channels_LBL = nullptr;
    QLabel *G2C_LBL = nullptr, *Gray2Color_LBL = nullptr;
    QLabel *Label4 = nullptr, *Group_LBL = nullptr, *Label3 = nullptr, *Pattern_LBL = nullptr;
    QLabel *Label19 = nullptr, *Border_LBL = nullptr;

    // Tab "User"
    QLabel *Label13 = nullptr, *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLineEdit *Red_TF = nullptr, *Green_TF = nullptr, *Blue_TF = nullptr, *Gray_TF = nullptr;
    QPushButton *ColorWindow_BB = nullptr, *ColorField_BB = nullptr, *DefaultColor_PB = nullptr;
    QPushButton *Window_BB = nullptr, *Field_BB = nullptr, *Checkerbd_BB = nullptr;
    QPushButton *InvCheckerbd_BB = nullptr, *WindowsBorder_PB = nullptr;
    QPushButton *DefaultBorders_PB = nullptr;
    QGroupBox *GroupBox3 = nullptr, *GroupBox4 = nullptr;
    QLabel *Label15 = nullptr, *Label16 = nullptr, *Label_8b = nullptr, *Label_10b = nullptr;
    QLabel *Label20 = nullptr;
    QRadioButton *UserValuesRB[3] = {};
    QRadioButton *Range_RB[2] = {};
    QLabel *Label10 = nullptr, *Label9 = nullptr, *Record = nullptr, *Label14 = nullptr;
    QPushButton *RecordUser_PB = nullptr, *RecordAll_PB = nullptr, *Delete_PB = nullptr;
    QPushButton *DeleteAll_PB = nullptr, *SendPrev_PB = nullptr, *Send_PB = nullptr;
    QPushButton *SendNext_PB = nullptr;
    QTreeView *User_LB = nullptr;

    // Tab "USB "
    QLabel *PageNumber_Label1112 = nullptr, *BaudRate_Label1 = nullptr, *BaudRate_Label11 = nullptr;
    QLabel *SerialPort_Label = nullptr, *Connected_Label = nullptr, *Connected_Text = nullptr;
    QLabel *BaudRate_Label = nullptr, *PageNumber_Label11111 = nullptr;
    QLabel *PageNumber_Label1111 = nullptr, *PageNumber_Label111111 = nullptr;
    QLabel *SerialPort_Label1 = nullptr;
    QComboBox *PortPopup = nullptr, *BaudPopup = nullptr;
    QLabel *PageNumber_Label11121 = nullptr, *BaudRate_Label12 = nullptr;
    QLabel *PageNumber_Label11 = nullptr, *TypeCommand_Label = nullptr, *Reply_Label = nullptr;
    QPushButton *ConnectPB = nullptr, *IDPB = nullptr, *VersionPB = nullptr;
    QLineEdit *TxText = nullptr;
    QTextEdit *RxText = nullptr;

    // The port, for looking at; the window reaches it through its session only.
    SerialPort *Serial1() const { return serial1_; }
    AboutWindow *About = nullptr;

    // ---- Menu lookup ------------------------------------------------------------------------
    QAction *menuItem(const QString &name, int index) const;
    QMenu *submenu(const QString &name) const;
    MenuBar1 *MenuBar() const { return menuBar_; }
    // A click on item `index` of a menu table array, as its menu item runs it; the per-array
    // handlers below say the same with the array's name in theirs.
    void chooseArrayItem(const QString &array, int index);

    HXT_ITEM_ARRAY(Output)
    HXT_ITEM_ARRAY(DeepColor)
    HXT_ITEM_ARRAY(Channels)
    HXT_ITEM_ARRAY(Gray2Color)
    HXT_ITEM_ARRAY(F5994)
    HXT_ITEM_ARRAY(F60)
    HXT_ITEM_ARRAY(F50)
    HXT_ITEM_ARRAY(F3DFP)
    HXT_ITEM_ARRAY(F3DSSH)
    HXT_ITEM_ARRAY(F3DTB)
    HXT_ITEM_ARRAY(GS_PLUGE)
    HXT_ITEM_ARRAY(WSize)
    HXT_ITEM_ARRAY(CBSize)
    HXT_ITEM_ARRAY(Color75)
    HXT_ITEM_ARRAY(Color100)
    HXT_ITEM_ARRAY(Special)
    HXT_ITEM_ARRAY(PLUGE)
    HXT_ITEM_ARRAY(Grayscale10)
    HXT_ITEM_ARRAY(Grayscale100)
    HXT_ITEM_ARRAY(Grayscale109)
    HXT_ITEM_ARRAY(Grayfield)
    HXT_MENU_ITEM(Load_History)
    HXT_MENU_ITEM(Save_History)
    HXT_MENU_ITEM(CalibrationLink)
    HXT_MENU_ITEM(WebRemote)
    HXT_MENU_ITEM(Measure)
    HXT_MENU_ITEM(FileQuit)
    HXT_MENU_ITEM(TrafficLog)
    HXT_MENU_ITEM(Preview)
    HXT_MENU_ITEM(AppleAbout)
    HXT_SUBMENU(FileMenu)
    HXT_SUBMENU(EditMenu)
    HXT_SUBMENU(OutputMenu)
    HXT_SUBMENU(DeepColorMenu)
    HXT_SUBMENU(FormatMenu)
    HXT_SUBMENU(ChannelsMenu)
    HXT_SUBMENU(Gray2ColorMenu)
    HXT_SUBMENU(MiscMenu)
    HXT_SUBMENU(PatternMenu)
    HXT_SUBMENU(Format5994)
    HXT_SUBMENU(Format60)
    HXT_SUBMENU(Format50)
    HXT_SUBMENU(Format3DFP)
    HXT_SUBMENU(Format3DSSH)
    HXT_SUBMENU(Format3DTB)
    HXT_SUBMENU(MiscGrayScalePLUGE)
    HXT_SUBMENU(Misc_WSize)
    HXT_SUBMENU(Misc_CBSize)
    HXT_SUBMENU(PatternColor75)
    HXT_SUBMENU(PatternColor100)
    HXT_SUBMENU(PatternSpecial)
    HXT_SUBMENU(PatternPLUGE)
    HXT_SUBMENU(PatternGrayscale10)
    HXT_SUBMENU(PatternGrayscale100)
    HXT_SUBMENU(PatternGrayscale109)
    HXT_SUBMENU(PatternGrayfield)

    // ---- Application shell (app/) -----------------------------------------------------------
    void Event_Open();
    void Event_Close();
    void Tabs_Change() {}
    void AddMenuHandlers();
    void EnableMenuItems();
    // The buttons and menu items that would send, off while a measurement holds the generator.
    void ShowHeld();
    // Every checkmark of the menus as the choices have it; runs whenever the session's choices
    // change, so no handler sets a mark itself.
    void ShowChoices(const ChosenState &chosen);
    void AppleAbout_Action();
    // Shows the one calibration link window; its patches go through the word link.
    void CalibrationLink_Action();
    // Shows the web remote's window; webRemote() makes it, without showing, on first use.
    void WebRemote_Action();
    void Measure_Action();
    // The program's other windows, null until first opened.
    CalibrationLinkWindow *calibrationWindow() const { return calibrationWindow_; }
    WebRemoteWindow *remoteWindow() const { return remoteWindow_; }
    MeasureWindow *measureWindow() const { return measureWindow_; }
    // Live mode of the Measure window as the web remote follows it; there from the start, since
    // either window may open first.
    LiveFeed *liveFeed() const { return liveFeed_; }
    WebRemoteWindow *webRemote();
    // The word link the calibration link sends through; set before the window is first shown.
    void setWordLink(WordLink *link) { wordLink_ = link; }
    WordLink *wordLink() const { return wordLink_; }
    bool hasClosed() const { return closed_; }

    // ---- Traffic log and preview (app/) -----------------------------------------------------
    // Every exchange of the session; the link that carries them is attached by its owner.
    TrafficLogModel *trafficLog() const { return trafficLog_; }
    void attachTrafficLog(WordLink *link);
    // Appends every entry from now on to `path`, one JSON object per line. False and the reason
    // when the file cannot be opened; a later write failure is reported once and logging stops.
    bool startJsonLog(const QString &path, QString *error = nullptr);
    QString jsonLogProblem() const { return jsonLogProblem_; }
    void TrafficLog_Action();
    TrafficLogWindow *trafficLogWindow() const { return trafficLogWindow_; }
    // Set by programs that can draw what the generator shows; the window owns it.
    void setPreviewProvider(std::unique_ptr<PreviewProvider> provider);
    PreviewProvider *previewProvider() const { return previewProvider_.get(); }
    void Preview_Action();

    // ---- Device link (link/) ----------------------------------------------------------------
    void SendCommand(const QString &command);
    void SendCmdWOAuth(const QString &command);
    void Serial1_DataAvailable();
    void Serial1_Error(SerialFault fault, const QString &detail);
    void ListSerialPorts();
    bool SearchForGenerator();
    void CheckVersion();
    void PortPopup_Change();
    void ConnectPB_Action();
    void BaudPopup_Open();
    void BaudPopup_Change();
    void VersionPB_Action();
    void IDPB_Action();
    bool TxText_KeyDown(QKeyEvent *key);
    bool isWaiting() const;
    bool portLost() const;
    // The generator as this window and its calibration link have it: the channel, the search,
    // demo mode, the port watch and what the generator has been told.
    GeneratorSession *session() const { return session_; }
    // What the window shows and decides; its widgets are bound to it.
    ControlModel *model() const { return model_.get(); }
    // The generator's line: every word of the window goes through it.
    CommandChannel *channel() const;
    // Plug and play (link/PortWatch.cpp). Looks at the system's ports: rebuilds PortPopup when
    // they changed, and reopens a lost generator whose adapter is back. Runs when the popup
    // is about to open and on a timer while the window is active; never sends but the version
    // check of a reconnect.
    void CheckPorts();
    void setPortWatchInterval(int ms); // also the least time between two reconnect attempts
    bool portWatchRunning() const;
    void AutoReconnect_Action(bool on);
    bool autoReconnect() const;
    QAction *AutoReconnect() const { return autoReconnectItem_; }
    // The last "ID #" reply of the connected generator; empty until the user asked.
    QString generatorId() const { return generatorId_; }

    // ---- Pattern catalogue and selection (patterns/) ----------------------------------------
    void BuildPatternTables();
    void ClearPatternCheckmarks();
    void ClearFormatCheckmarks();
    void Color75_Action(int index);
    void Color100_Action(int index);
    void Special_Action(int index);
    void PLUGE_Action(int index);
    void Grayscale10_Action(int index);
    void Grayscale100_Action(int index);
    void Grayscale109_Action(int index);
    void Grayfield_Action(int index);
    void F5994_Action(int index);
    void F60_Action(int index);
    void F50_Action(int index);
    void F3DFP_Action(int index);
    void F3DSSH_Action(int index);
    void F3DTB_Action(int index);
    void Output_Action(int index);
    void DeepColor_Action(int index);
    void Channels_Action(int index);
    void Gray2Color_Action(int index);
    void UpdateChannelStatus();
    void WSize_Action(int index);
    void CBSize_Action(int index);
    void GS_PLUGE_Action(int index);

    // ---- User values (uservalues/) ----------------------------------------------------------
    void UpdateWindowsBorderStatus();
    // A level as read from a field: clamped number and its text for the wire and the labels.
    struct UserValue {
        int level = 0;
        QString text;
    };
    int LimitValue(int value) const;
    UserValue ReadUserValue(const QLineEdit *field) const;
    void Range_RB_Action();
    void DefaultColor_PB_Action();
    void ColorWindow_BB_Action();
    void ColorField_BB_Action();
    void Window_BB_Action();
    void Field_BB_Action();
    void Checkerbd_BB_Action();
    void InvCheckerbd_BB_Action();
    void WindowsBorder_PB_Action();
    void DefaultBorders_PB_Action();

    // ---- History (app/Window1_History.cpp over history/) -----------------------------------
    // The list, its selection, recording and replay; the list view shows it.
    HistoryStore *history() const { return history_; }
    void User_LB_Open();
    void AddPattern2List(const QString &name);
    void RecordUser_PB_Action();
    void RecordAll_PB_Action();
    void Delete_PB_Action();
    void DeleteAll_PB_Action();
    // Moves the selected row up (-1) or down (+1), the keyboard's way to drag it.
    void MoveHistoryRow(int delta);
    void SendListCommand();
    void Send_PB_Action();
    void SendNext_PB_Action();
    void SendPrev_PB_Action();
    void Load_History_Action();
    void Save_History_Action();

    // ---- Preferences (app/Window1_Prefs.cpp over prefs/) ------------------------------------
    PrefsFile *prefs() const { return prefs_; }
    void OpenPrefFile();
    void SavePrefFile();
    void offerHistorySaveAtClose();
    // The desktop session asks its programs to save its work (before a logout): the history is
    // written now. A failure is asked about only when the session lets programs ask.
    void CommitHistory(bool mayAsk);
    // Each change of the history list is written to the preferences file this long after it
    // (at most; later changes ride along), so that even a killed program loses no more.
    void setHistorySaveDelay(int ms);
    bool historySavePending() const;

    Dialogs &dialogs() { return *platform_.dialogs; }
    Storage &storage() { return *platform_.storage; }
    TickCounter &tickCounter() { return *platform_.ticks; }

    // The screen the window's content area is laid out against (832 x 600).
    QWidget *contentArea() const { return content_; }
    // After a failed open: a message box when the user can fix the cause (e.g. permission).
    void explainOpenFailure();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void createControls();
    void placeControls();
    void connectControls();
    // Opens the port of a row; shows the outcome and runs the firmware check, or explains a
    // refused open.
    void openAndCheck(int index);
    void repaintNow(QWidget *w);
    // Binds the widgets to the model: its changes show, the user's entries reach it.
    void bindModel();
    // A calibration link showed a patch with the user colour pattern's words: the labels and the
    // checkmark as that button would set them, without a history row.
    void showLinkPatch(const QString &label, const ResolvePatchReport &report);
    void describeControls();
    // The program's other windows end with the main window; Quit reaches them all.
    void adoptWindow(QWidget *window);
    void closeOtherWindows();
    void addHistoryKeys();

    Platform platform_;
    MenuBar1 *menuBar_ = nullptr;
    SerialPort *serial1_ = nullptr;

    bool clearTxText_ = false;
    QButtonGroup *userValuesGroup_ = nullptr, *rangeGroup_ = nullptr;
    CalibrationLinkWindow *calibrationWindow_ = nullptr;
    WebRemoteWindow *remoteWindow_ = nullptr;
    MeasureWindow *measureWindow_ = nullptr;
    WordLink *wordLink_ = nullptr;
    QWidget *content_ = nullptr;

    // The model owns the session; the window keeps a pointer for its own handlers.
    std::unique_ptr<ControlModel> model_;
    GeneratorSession *session_ = nullptr;
    bool closeRequested_ = false;
    bool closed_ = false;

    // app/Window1_History.cpp, app/Window1_Prefs.cpp
    void setUpHistory();
    void setUpPrefs();
    HistoryStore *history_ = nullptr;
    LiveFeed *liveFeed_ = nullptr;
    std::unique_ptr<HistorySaveQuestions> saveQuestions_; // the preferences file's, by dialog
    PrefsFile *prefs_ = nullptr;

    TrafficLogModel *trafficLog_ = nullptr;
    TrafficLogWindow *trafficLogWindow_ = nullptr;
    JsonLinesWriter *jsonLog_ = nullptr;
    QString jsonLogProblem_;
    std::unique_ptr<PreviewProvider> previewProvider_;

    // link/PortWatch.cpp
    void setUpPortWatch();
    bool portPopupAboutToOpen(QEvent *event) const;
    bool portWatchHeld() const;
    void rebuildPortPopup(const QList<PortIdentity> &ports);
    void showGeneratorId(const QString &reply);
    QAction *autoReconnectItem_ = nullptr;
    QList<PortIdentity> listedPorts_; // what PortPopup's rows show, row for row
    QString generatorId_;
};
