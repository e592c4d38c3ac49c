#pragma once

#include "protocol/ChosenState.h"
#include "protocol/CommandWords.h"
#include "protocol/HistoryLine.h"
#include "protocol/Levels.h"
#include "session/Discovery.h"
#include "session/Exchange.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class GeneratorSession;

// One item of a menu item array as a menu or a page shows it.
struct MenuItemState {
    QString caption;
    bool checked = false;
    // The item and every menu above it can be chosen now.
    bool enabled = false;
};

// Whether a menu item can be chosen with these choices, its menu title aside: a depth only for
// the 4:4:4 and RGB outputs, a channel only while gray-to-colour is off, every other item always.
bool MenuItemEnabled(const ChosenState &chosen, const QString &array, int index);

// What the connection panel and a remote page tell about the generator's line.
struct ConnectionFacts {
    QString connectedText; // "No" before the first look, then "True" or "False"
    QString port;          // the open port's name; empty when none is open
    bool commands = false; // words go out (the generator answered with its firmware)
    bool lost = false;     // the open port went away
    // The version reply of a generator with firmware this program does not drive; else empty.
    QString otherFirmwareReply;
    bool busy = false; // a word is waiting for its reply: no command may start now
};

// What the main window shows and decides, without a widget: the labels, the checkmarks and the
// enabling of the signal menus, the user levels with their scale and range, the record mode, the
// reply area and the connection. The window binds its widgets to it; a window-less program (the
// web remote of `hxt2416 serve`) drives the same model, so both put the same words on the wire.
//
// Actions run at once and wait in the session's nested loop for each reply, as the window's
// handlers do; a caller that must not start inside another wait checks busy() first (the session
// says WordLink::idle when the line is free again, and this model says changed(Busy)).
//
// The history list is not here: an action that would record a row emits rowRecorded() and the
// list's owner appends and selects it.
class ControlModel : public QObject {
    Q_OBJECT
public:
    // Which part changed; one signal for all, so a page can push on any change.
    enum class Aspect { Menus, Labels, User, Record, Connection, Reply, Notice, Busy };
    Q_ENUM(Aspect)
    // The labels driven by state, by the window's control they show in.
    enum class Label {
        Output,     // Output_LBL
        DeepColor,  // DeepColor_LBL
        Format,     // Format_LBL
        Channels,   // Channels_LBL
        Gray2Color, // Gray2Color_LBL
        Group,      // Group_LBL
        Pattern,    // Pattern_LBL
        Border,     // Border_LBL
        Connected,  // Connected_Text
        Record,     // Record
    };
    Q_ENUM(Label)
    // The level fields: Red_TF, Green_TF, Blue_TF, Gray_TF.
    enum class Level { Red, Green, Blue, Gray };
    Q_ENUM(Level)

    // A level as a field holds it: clamped to the scale and range, and its text for the wire.
    struct UserLevel {
        int level = 0;
        QString text;
    };

    // Owns the session.
    explicit ControlModel(std::unique_ptr<GeneratorSession> session, QObject *parent = nullptr);
    // Works on a session someone else owns and keeps alive longer than this model.
    explicit ControlModel(GeneratorSession *session, QObject *parent = nullptr);
    ~ControlModel() override;

    GeneratorSession *session() const { return session_; }

    // ---- Menus -------------------------------------------------------------------------------
    // Every item array the model runs, in menu-bar order; the groups as a page lays them out.
    static const QStringList &menuArrays();
    static const QStringList &patternArrays(); // Color75 ... Grayfield
    static const QStringList &signalArrays();  // Output, DeepColor, Channels, Gray2Color
    static const QStringList &formatArrays();  // F5994 ... F3DTB
    static const QStringList &miscArrays();    // the Misc menu's arrays, in menu order
    // The number of items of an array; 0 for an unknown name.
    int menuItemCount(const QString &array) const;
    MenuItemState menuItem(const QString &array, int index) const;
    QList<MenuItemState> menuItems(const QString &array) const;
    // The title of the menu that holds the array, as the menu bar shows it (with its "&").
    QString menuTitle(const QString &array) const;
    // The Deep-Color menu as a whole is off while a 4:2:2 output carries its own depth.
    bool deepColorMenuEnabled() const { return deepColorMenuEnabled_; }
    const ChosenState &chosen() const;

    // The pattern tables the pattern items send from and record with: filled once the start-up
    // is through (the window's open handling, `hxt2416 serve` at once). Until then an item sends
    // the empty word and records an empty row, as the window always did.
    void buildPatternTables() { patternTablesBuilt_ = true; }
    bool patternTablesBuilt() const { return patternTablesBuilt_; }
    // A group's words and history names as the tables now hold them (empty before the build).
    const QStringList &patternWords(int group) const;
    const QStringList &patternNames(int group) const;

    // ---- Labels ------------------------------------------------------------------------------
    QString label(Label which) const;

    // ---- User values -------------------------------------------------------------------------
    QString levelText(Level which) const;
    void setLevelText(Level which, const QString &text);
    // The level a text stands for under the current scale and range.
    UserLevel readLevel(const QString &text) const;
    UserLevel readLevel(Level which) const { return readLevel(levelText(which)); }
    int limitValue(int value) const;
    ValueScale scale() const { return scale_; }
    void setScale(ValueScale scale);
    HdmiRange range() const { return range_; }
    // The range the level fields are read in; no word goes out (chooseRange() sends it).
    void setRange(HdmiRange range);
    // The notes beside the three scale buttons for the range in force.
    QStringList scaleCaptions() const;
    // The captions of the six user-pattern buttons (in UserPatternKind order) and of the two
    // range buttons.
    static const QStringList &userButtonCaptions();
    static const QStringList &rangeCaptions();
    // The user's gray border level with its scale; empty for the default border.
    QString borderValueText() const { return borderValueText_; }

    // ---- Record mode -------------------------------------------------------------------------
    // All patterns are recorded, or user patterns only.
    bool recordAll() const { return recordAll_; }
    void setRecordAll(bool all);

    // ---- Connection and replies --------------------------------------------------------------
    ConnectionFacts connection() const;
    bool busy() const;
    // Every character received since the last send, and whether they make a complete reply.
    QString reply() const;
    bool replyReceived() const;
    bool hasLastExchange() const { return hasLastExchange_; }
    const ExchangeRecord &lastExchange() const { return lastExchange_; }
    // The reply area's text.
    QString notice() const { return notice_; }
    void setNotice(const QString &text);
    // The user typed in the reply area: the model keeps up without writing it back.
    void noteNoticeEdited(const QString &text);
    void setConnectedText(const QString &text);
    // A fault of the port: its text in the reply area when the channel says so; a lost port
    // shows as not connected.
    void notePortFault(bool showText);
    // The row of the port list the user chose last (-1: none).
    int selectedPort() const { return selectedPort_; }
    void setSelectedPort(int index) { selectedPort_ = index; }
    // The program is closing: no notice about words that could not go out any more.
    void setClosing(bool closing) { closing_ = closing; }

    // ---- Actions -----------------------------------------------------------------------------
    // A menu item as a click on it runs, whether or not it is enabled (the caller checked). The
    // array's entry in the menu table says what runs. False when nothing could run: no such
    // array, or a menu the model has no action for (the reply area then says so). While a
    // measurement holds the session it sends nothing, shows why and counts as run.
    bool activate(const QString &array, int index);
    // A menu item as a page asks for it: empty when it ran, else why it did not.
    QString runMenuItem(const QString &array, int index);
    // A word through the send gate (refused while commands are off); a query that always goes.
    // While a measurement holds the session (GeneratorSession::held()) every action that would
    // change the picture sends nothing and puts the reason in the reply area; queries still go.
    ExchangeRecord send(const QString &word);
    ExchangeRecord query(const QString &word);
    // One of the six user-pattern buttons with the current levels, scale and range.
    void sendUserPattern(UserPatternKind kind);
    // As a user at the window does it: the scale and range the levels were typed in (the range
    // word only when it changes), the levels, then the button. `levels`: red, green, blue for
    // the colour kinds, else the gray level.
    void sendUserPattern(UserPatternKind kind, ValueScale scale, HdmiRange range,
                         const QStringList &levels);
    void sendGrayBorder();             // WindowsBorder_PB
    void defaultBorders();             // DefaultBorders_PB
    void defaultColor();               // DefaultColor_PB
    void chooseRange(HdmiRange range); // Range_RB: the range word, also for the range in force
    // "ver?" through the opened send gate, then the session settles demo mode; the connected
    // label follows. The caller tells a wrong firmware (the window with a box).
    DiscoveryResult checkVersion();
    // A pattern shown by other means (a replayed row, a calibration patch): labels and mark.
    void showPattern(const QString &group, const QString &pattern, int markGroup, int markIndex);
    // The group and pattern labels alone (a replayed row sets the mark itself).
    void setPatternLabels(const QString &group, const QString &pattern);
    // The border label for the pattern now chosen.
    void updateBorderStatus();
    // The channels label for the channel and output now chosen.
    void updateChannelStatus();

signals:
    void changed(ControlModel::Aspect aspect);
    void labelChanged(ControlModel::Label label, const QString &text);
    void levelTextChanged(ControlModel::Level level, const QString &text);
    void noticeChanged(const QString &text);
    // A row for the history list, record mode already applied; the list appends and selects it.
    void rowRecorded(const HistoryRow &row);

private:
    void init();
    void setLabel(Label which, const QString &text);
    bool runEntry(const MenuEntry &entry, int index);
    void chooseOneWord(const MenuEntry &entry, int index);
    void choosePattern(int group, int index);
    void chooseFormat(FormatMenu menu, int index);
    void chooseOutput(int index);
    void chooseDeepColor(int index);
    void chooseChannels(int index);
    void chooseGray2Color(int index);
    void record(const HistoryRow &row);
    ExchangeRecord transmit(const QString &word);
    // True, with the reason shown, while a measurement holds the session.
    bool heldBack();

    std::unique_ptr<GeneratorSession> owned_;
    GeneratorSession *session_ = nullptr;
    QString labels_[int(Label::Record) + 1];
    QString levels_[4];
    ValueScale scale_ = ValueScale::Percent;
    HdmiRange range_ = HdmiRange::Standard;
    QString borderValueText_;
    bool recordAll_ = true;
    bool patternTablesBuilt_ = false;
    bool deepColorMenuEnabled_ = true;
    bool rgbChannelCaptions_ = false;
    QString notice_;
    bool closing_ = false;
    int selectedPort_ = 0;
    int noticeOnLoss_ = 0; // inside an action that tells a word lost with the port
    ExchangeRecord lastExchange_;
    bool hasLastExchange_ = false;
};
