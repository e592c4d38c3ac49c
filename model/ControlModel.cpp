#include "model/ControlModel.h"

#include "protocol/Catalogue.h"
#include "protocol/MenuCaptions.h"
#include "protocol/MenuTable.h"
#include "protocol/ReplyRules.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"

namespace {

// Shown instead of the reply when a word could not go out because the port is gone.
const QString kNotSentText =
    QStringLiteral("Not sent: the serial port is gone. Choose the port again or reconnect.");

// The channel words stay the same for RGB outputs; only captions and labels change.
const QStringList kChannelLabelsYCbCr = {
    QStringLiteral("YCbCr"),     QStringLiteral("Y Only"),   QStringLiteral("Cb Only"),
    QStringLiteral("Cr Only"),   QStringLiteral("YCb Only"), QStringLiteral("YCr Only"),
    QStringLiteral("CbCr Only"),
};
const QStringList kChannelLabelsGBR = {
    QStringLiteral("GBR"),     QStringLiteral("G Only"),  QStringLiteral("B Only"),
    QStringLiteral("R Only"),  QStringLiteral("GB Only"), QStringLiteral("GR Only"),
    QStringLiteral("BR Only"),
};
constexpr int kChannelCount = 7;
// Outputs from this index on are RGB: the channel captions and labels name G, B and R.
constexpr int kFirstRgbOutput = 3;

// The item a menu shows as chosen; 0 when the choice names none of its items.
int shownItem(int chosen, int count) {
    return chosen >= 0 && chosen < count ? chosen : 0;
}

QString depthText(int state) {
    if (state == 0)
        return QStringLiteral("8-Bits/Off");
    if (state == 1)
        return QStringLiteral("10-Bits");
    return QStringLiteral("12-Bits");
}

// The array of a format family: the families are the Format entries in FormatMenu order.
QString formatArrayName(FormatMenu menu) {
    return EntriesOf(Choice::Format).value(int(menu))->array;
}

const FormatMenu kFormatMenus[] = {FormatMenu::F5994, FormatMenu::F60,    FormatMenu::F50,
                                   FormatMenu::F3DFP, FormatMenu::F3DSSH, FormatMenu::F3DTB};

// The Misc menu's arrays, which a page lays out as one group.
const QString kMiscMenu = QStringLiteral("MiscMenu");

QString noActionText(const MenuEntry &entry) {
    const QString title = entry.submenu.isEmpty() ? entry.menuCaption : entry.submenuCaption;
    return QStringLiteral("Nothing sent: this program has no action for the %1 menu.")
        .arg(QString(title).remove(QLatin1Char('&')));
}

// The place of an entry among the entries of its choice: a format family's FormatMenu, a pattern
// array's catalogue group (the table lists the groups in catalogue order).
int positionInChoice(const MenuEntry &entry) {
    return int(EntriesOf(entry.choice).indexOf(&entry));
}

// Counts the actions that want the reply area told about a word lost with the port.
class Counter {
public:
    explicit Counter(int &n) : n_(n) { ++n_; }
    ~Counter() { --n_; }
    Counter(const Counter &) = delete;
    Counter &operator=(const Counter &) = delete;

private:
    int &n_;
};

} // namespace

bool MenuItemEnabled(const ChosenState &chosen, const QString &array, int) {
    const MenuEntry *entry = FindMenuEntry(array);
    if (!entry || !entry->allows)
        return true;
    const MenuEntry *enabler = FindMenuEntry(entry->enabledBy);
    return MenuEntryEnabled(*entry, enabler ? chosen.index(enabler->choice) : -1);
}

ControlModel::ControlModel(std::unique_ptr<GeneratorSession> session, QObject *parent)
    : QObject(parent), owned_(std::move(session)), session_(owned_.get()) {
    init();
}

ControlModel::ControlModel(GeneratorSession *session, QObject *parent)
    : QObject(parent), session_(session) {
    init();
}

ControlModel::~ControlModel() {
    // The port may report its closing while the session goes; the model no longer listens.
    if (session_) {
        session_->disconnect(this);
        session_->channel()->disconnect(this);
    }
}

void ControlModel::init() {
    labels_[int(Label::Connected)] = QStringLiteral("No");
    labels_[int(Label::Record)] = QStringLiteral("All");
    connect(session_, &GeneratorSession::chosenChanged, this,
            [this] { emit changed(Aspect::Menus); });
    CommandChannel *channel = session_->channel();
    connect(channel, &WordLink::exchanged, this, [this](const ExchangeRecord &record) {
        lastExchange_ = record;
        hasLastExchange_ = true;
        if (noticeOnLoss_ > 0 && record.outcome == ExchangeOutcome::NotSentPortLost &&
            session_->portLost() && !closing_)
            setNotice(kNotSentText);
        emit changed(Aspect::Reply);
        // Commands may have been switched on or off by the word (a version check).
        emit changed(Aspect::Connection);
    });
    connect(channel, &WordLink::idle, this, [this] { emit changed(Aspect::Busy); });
    connect(channel, &CommandChannel::portFault, this,
            [this](SerialFault, const QString &, bool showText) { notePortFault(showText); });
    connect(session_, &GeneratorSession::reopened, this,
            [this] { setConnectedText(QStringLiteral("True")); });
    connect(session_, &GeneratorSession::generatorLost, this,
            [this] { emit changed(Aspect::Connection); });
}

// ---- Menus ---------------------------------------------------------------------------------

const QStringList &ControlModel::patternArrays() {
    static const QStringList arrays = [] {
        QStringList a;
        for (const Catalogue::PatternGroup &g : Catalogue::groups())
            a << g.arrayName;
        return a;
    }();
    return arrays;
}

const QStringList &ControlModel::signalArrays() {
    static const QStringList arrays = {
        SettingArray(Setting::Output), SettingArray(Setting::DeepColor),
        SettingArray(Setting::Channels), SettingArray(Setting::Gray2Color)};
    return arrays;
}

const QStringList &ControlModel::formatArrays() {
    static const QStringList arrays = [] {
        QStringList a;
        for (FormatMenu m : kFormatMenus)
            a << formatArrayName(m);
        return a;
    }();
    return arrays;
}

const QStringList &ControlModel::miscArrays() {
    static const QStringList arrays = [] {
        QStringList a;
        for (const MenuEntry &e : MenuEntries())
            if (e.menu == kMiscMenu)
                a << e.array;
        return a;
    }();
    return arrays;
}

const QStringList &ControlModel::menuArrays() {
    static const QStringList arrays =
        signalArrays() + formatArrays() + miscArrays() + patternArrays();
    return arrays;
}

namespace {
QStringList captionsOf(const QString &array, bool rgbChannels) {
    if (array == SettingArray(Setting::Channels) && rgbChannels)
        return RgbChannelCaptions();
    const MenuEntry *entry = FindMenuEntry(array);
    return entry ? entry->captions() : QStringList();
}
} // namespace

int ControlModel::menuItemCount(const QString &array) const {
    return int(captionsOf(array, rgbChannelCaptions_).size());
}

MenuItemState ControlModel::menuItem(const QString &array, int index) const {
    MenuItemState item;
    const QStringList captions = captionsOf(array, rgbChannelCaptions_);
    if (index < 0 || index >= captions.size())
        return item;
    item.caption = captions.at(index);
    if (const MenuEntry *entry = FindMenuEntry(array))
        item.checked = chosen().item(entry->choice) == ChoiceItem{array, index};
    // The Deep-Color menu itself is off while a 4:2:2 output carries its own depth.
    item.enabled = MenuItemEnabled(chosen(), array, index) &&
                   (deepColorMenuEnabled_ || array != SettingArray(Setting::DeepColor));
    return item;
}

QList<MenuItemState> ControlModel::menuItems(const QString &array) const {
    QList<MenuItemState> items;
    for (int i = 0; i < menuItemCount(array); ++i)
        items << menuItem(array, i);
    return items;
}

QString ControlModel::menuTitle(const QString &array) const {
    const MenuEntry *entry = FindMenuEntry(array);
    if (!entry)
        return {};
    return entry->submenu.isEmpty() ? entry->menuCaption : entry->submenuCaption;
}

const ChosenState &ControlModel::chosen() const {
    return session_->chosen();
}

const QStringList &ControlModel::patternWords(int group) const {
    static const QStringList none;
    if (!patternTablesBuilt_ || group < 0 || group >= Catalogue::GroupCount)
        return none;
    // The three gray-scale groups share one word table, the 0%-100% group's.
    if (group == Catalogue::Grayscale10 || group == Catalogue::Grayscale109)
        group = Catalogue::Grayscale100;
    return Catalogue::group(group).commandWords;
}

const QStringList &ControlModel::patternNames(int group) const {
    static const QStringList none;
    if (!patternTablesBuilt_ || group < 0 || group >= Catalogue::GroupCount)
        return none;
    return Catalogue::group(group).historyNames;
}

// ---- Labels --------------------------------------------------------------------------------

QString ControlModel::label(Label which) const {
    return labels_[int(which)];
}

void ControlModel::setLabel(Label which, const QString &text) {
    labels_[int(which)] = text;
    // Said also when unchanged: the window repaints the label while the next word waits.
    emit labelChanged(which, text);
    emit changed(which == Label::Connected ? Aspect::Connection
                 : which == Label::Record  ? Aspect::Record
                                           : Aspect::Labels);
}

void ControlModel::setConnectedText(const QString &text) {
    setLabel(Label::Connected, text);
}

void ControlModel::setPatternLabels(const QString &group, const QString &pattern) {
    setLabel(Label::Group, group);
    setLabel(Label::Pattern, pattern);
}

void ControlModel::showPattern(const QString &group, const QString &pattern, int markGroup,
                               int markIndex) {
    setPatternLabels(group, pattern);
    session_->clearPattern();
    session_->choosePattern(markGroup, markIndex);
    updateBorderStatus();
}

void ControlModel::updateBorderStatus() {
    // Items 0 to 2 of each gray-scale group are bars and have no border.
    const ChosenState &c = chosen();
    QString defaultLevel;
    const int pattern = c.index(Choice::Pattern);
    const int group = c.array(Choice::Pattern);
    if (pattern >= 3 && pattern <= 13) {
        if (group == Catalogue::Grayscale10 || group == Catalogue::Grayscale100)
            defaultLevel = QStringLiteral("0%");
        else if (group == Catalogue::Grayscale109)
            defaultLevel = QStringLiteral("100%");
    }
    if (defaultLevel.isEmpty())
        setLabel(Label::Border, QStringLiteral("N/A"));
    else if (borderValueText_.isEmpty())
        setLabel(Label::Border, QStringLiteral("Gray Border %1 (Default)").arg(defaultLevel));
    else
        setLabel(Label::Border, QStringLiteral("Gray Border ") + borderValueText_);
}

// ---- User values ---------------------------------------------------------------------------

QString ControlModel::levelText(Level which) const {
    return levels_[int(which)];
}

void ControlModel::setLevelText(Level which, const QString &text) {
    if (levels_[int(which)] == text)
        return;
    levels_[int(which)] = text;
    emit levelTextChanged(which, text);
    emit changed(Aspect::User);
}

ControlModel::UserLevel ControlModel::readLevel(const QString &text) const {
    // Rounded and clamped in 64 bits first, so a huge entry saturates instead of wrapping.
    UserLevel value;
    value.level = LimitLevel(WholeLevel(ParseLeadingNumber(text)), scale_, range_);
    value.text = FormatLevel(value.level);
    return value;
}

int ControlModel::limitValue(int value) const {
    return LimitLevel(value, scale_, range_);
}

void ControlModel::setScale(ValueScale scale) {
    if (scale_ == scale)
        return;
    scale_ = scale;
    emit changed(Aspect::User);
}

void ControlModel::setRange(HdmiRange range) {
    if (range_ == range)
        return;
    range_ = range;
    emit changed(Aspect::User);
}

QStringList ControlModel::scaleCaptions() const {
    return ScaleCaptions(range_);
}

const QStringList &ControlModel::userButtonCaptions() {
    static const QStringList captions = {
        QStringLiteral("Color Window"), QStringLiteral("Color Field"),
        QStringLiteral("Window"),       QStringLiteral("Field"),
        QStringLiteral("Checkerboard"), QStringLiteral("Inv Checkerboard"),
    };
    return captions;
}

const QStringList &ControlModel::rangeCaptions() {
    static const QStringList captions = {QStringLiteral("Standard"), QStringLiteral("Full")};
    return captions;
}

// ---- Record mode ---------------------------------------------------------------------------

void ControlModel::setRecordAll(bool all) {
    recordAll_ = all;
    setLabel(Label::Record, all ? QStringLiteral("All") : QStringLiteral("User Only"));
}

// ---- Connection and replies ----------------------------------------------------------------

ConnectionFacts ControlModel::connection() const {
    ConnectionFacts facts;
    facts.connectedText = label(Label::Connected);
    facts.port = session_->channel()->portName();
    facts.commands = session_->authorized();
    facts.lost = session_->portLost();
    const DiscoveryResult &check = session_->lastVersionCheck();
    if (!facts.commands && session_->isOpen() && check.found() && !check.firmwareOk &&
        check.portName == session_->portName())
        facts.otherFirmwareReply = check.reply;
    facts.busy = busy();
    return facts;
}

void ControlModel::notePortFault(bool showText) {
    if (showText)
        setNotice(kPortErrorText);
    // The port is closed: nothing is connected until a port opens again.
    if (session_->portLost())
        setConnectedText(QStringLiteral("False"));
    emit changed(Aspect::Connection);
}

bool ControlModel::busy() const {
    return session_->isBusy();
}

QString ControlModel::reply() const {
    return session_->channel()->reply();
}

bool ControlModel::replyReceived() const {
    return session_->channel()->replyReceived();
}

void ControlModel::setNotice(const QString &text) {
    notice_ = text;
    emit noticeChanged(text);
    emit changed(Aspect::Notice);
}

void ControlModel::noteNoticeEdited(const QString &text) {
    if (notice_ == text)
        return;
    notice_ = text;
    emit changed(Aspect::Notice);
}

// ---- Actions -------------------------------------------------------------------------------

ExchangeRecord ControlModel::send(const QString &word) {
    if (heldBack()) {
        ExchangeRecord refused;
        refused.time = QDateTime::currentDateTime();
        refused.word = word;
        refused.outcome = ExchangeOutcome::NotSentDemo; // sent() is false; nothing is logged
        return refused;
    }
    return transmit(word);
}

ExchangeRecord ControlModel::transmit(const QString &word) {
    const Counter told(noticeOnLoss_);
    return session_->send(word);
}

bool ControlModel::heldBack() {
    if (session_->held().isEmpty())
        return false;
    setNotice(session_->held());
    return true;
}

ExchangeRecord ControlModel::query(const QString &word) {
    const bool lostBefore = session_->portLost();
    const ExchangeRecord record = session_->query(word);
    if (lostBefore) {
        if (!closing_)
            setNotice(kNotSentText);
    } else if (!session_->portLost()) {
        setNotice(reply());
    }
    // A port lost during the wait keeps its fault text in the reply area.
    return record;
}

bool ControlModel::activate(const QString &array, int index) {
    const MenuEntry *entry = FindMenuEntry(array);
    if (!entry)
        return false;
    if (heldBack())
        return true;
    if (runEntry(*entry, index))
        return true;
    // A click that does nothing must say so, or the user waits for a picture that never comes.
    setNotice(noActionText(*entry));
    return false;
}

bool ControlModel::runEntry(const MenuEntry &entry, int index) {
    // No default: a choice added to the table without its action here is a -Wswitch warning,
    // and at run time the refusal below.
    switch (entry.choice) {
    case Choice::Output:
        chooseOutput(index);
        return true;
    case Choice::DeepColor:
        chooseDeepColor(index);
        return true;
    case Choice::Format:
        chooseFormat(FormatMenu(positionInChoice(entry)), index);
        return true;
    case Choice::Channels:
        chooseChannels(index);
        return true;
    case Choice::Gray2Color:
        chooseGray2Color(index);
        return true;
    case Choice::PlugeOption:
    case Choice::WindowSize:
    case Choice::CheckerboardSize:
        chooseOneWord(entry, index);
        return true;
    case Choice::Pattern:
        choosePattern(positionInChoice(entry), index);
        return true;
    }
    return false;
}

void ControlModel::chooseOneWord(const MenuEntry &entry, int index) {
    session_->choose(entry.choice, index);
    transmit(entry.words(index).value(0));
}

QString ControlModel::runMenuItem(const QString &array, int index) {
    if (heldBack())
        return session_->held();
    const MenuItemState item = menuItem(array, index);
    if (item.caption.isEmpty())
        return QStringLiteral("no such menu item");
    if (!item.enabled)
        return QStringLiteral("\"%1\" cannot be chosen now").arg(item.caption);
    if (!activate(array, index))
        return noActionText(*FindMenuEntry(array));
    return {};
}

void ControlModel::record(const HistoryRow &row) {
    emit rowRecorded(row);
}

void ControlModel::choosePattern(int group, int index) {
    const Catalogue::PatternGroup &g = Catalogue::group(group);
    session_->clearPattern();
    session_->choosePattern(group, index);
    // The labels show the new pattern while the words below still wait for their replies.
    setLabel(Label::Group, g.caption);
    setLabel(Label::Pattern, g.captions.value(index));
    if (!g.rangeWord.isEmpty())
        transmit(g.rangeWord);
    transmit(patternWords(group).value(index));
    if (recordAll_)
        record(HistoryRow(patternNames(group).value(index)));
    updateBorderStatus();
}

void ControlModel::chooseFormat(FormatMenu menu, int index) {
    session_->clearFormat();
    session_->chooseFormat(menu, index);
    setLabel(Label::Format, FormatCaptions(menu).value(index) + FormatLabelSuffix(menu));
    for (const QString &word : FormatWords(menu, index))
        transmit(word);
}

void ControlModel::chooseOutput(int index) {
    session_->choose(Setting::Output, index);
    setLabel(Label::Output, OutputCaptions().value(index));

    // The 4:2:2 outputs carry their own depth; the remembered depth waits for 4:4:4 or RGB.
    const bool depthMenu = OutputTakesDeepColor(index);
    const QStringList words = OutputWords(index);
    // The depth word of a 4:2:2 output goes out before the menu changes.
    for (int i = 0; i < words.size() - 1; ++i)
        transmit(words.at(i));
    deepColorMenuEnabled_ = depthMenu;
    emit changed(Aspect::Menus);
    setLabel(Label::DeepColor,
             depthMenu ? depthText(chosen().index(Choice::DeepColor)) : QStringLiteral("N/A"));
    if (!words.isEmpty())
        transmit(words.constLast());

    rgbChannelCaptions_ = index >= kFirstRgbOutput;
    emit changed(Aspect::Menus);
    updateChannelStatus();
}

void ControlModel::chooseDeepColor(int index) {
    // The chosen depth is also the one remembered for the next 4:4:4 or RGB output.
    session_->choose(Setting::DeepColor, index);
    setLabel(Label::DeepColor, depthText(index));
    transmit(OptionWord(OptionMenu::DeepColor, index));
}

void ControlModel::chooseChannels(int index) {
    session_->choose(Setting::Channels, index);
    transmit(OptionWord(OptionMenu::Channels, index));
    updateChannelStatus();
}

void ControlModel::chooseGray2Color(int index) {
    session_->choose(Setting::Gray2Color, index);
    transmit(OptionWord(OptionMenu::Gray2Color, index));
    // Every choice, "Off" included, moves the channel choice back to item 0 without a word.
    session_->choose(Setting::Channels, 0);
    updateChannelStatus();
    setLabel(Label::Gray2Color, OptionCaptions(OptionMenu::Gray2Color).value(index));
}

void ControlModel::updateChannelStatus() {
    const ChosenState &c = chosen();
    const int channel = shownItem(c.index(Choice::Channels), kChannelCount);
    const int output = shownItem(c.index(Choice::Output), int(OutputCaptions().size()));
    const QStringList &labels = output < kFirstRgbOutput ? kChannelLabelsYCbCr : kChannelLabelsGBR;
    setLabel(Label::Channels, labels.value(channel));
}

void ControlModel::sendUserPattern(UserPatternKind kind) {
    if (heldBack())
        return;
    OriginScope origin(session_->channel(), ExchangeOrigin::UserPattern);
    const bool colour = kind == UserPatternKind::ColorWindow || kind == UserPatternKind::ColorField;
    const QStringList levels =
        colour ? QStringList{readLevel(Level::Red).text, readLevel(Level::Green).text,
                             readLevel(Level::Blue).text}
               : QStringList{readLevel(Level::Gray).text};
    const UserPatternPlan plan = PlanUserPattern(kind, scale_, levels);

    for (const QString &word : plan.beforeRow)
        transmit(word);
    record(plan.row);
    setLabel(Label::Pattern, plan.patternText);
    for (const QString &word : plan.afterRow)
        transmit(word);
    setLabel(Label::Group, plan.groupText);
    for (const QString &word : plan.afterGroup)
        transmit(word);
    session_->clearPattern();
    session_->choosePattern(plan.markGroup, plan.markIndex);
    updateBorderStatus();
}

void ControlModel::sendUserPattern(UserPatternKind kind, ValueScale scale, HdmiRange range,
                                   const QStringList &levels) {
    if (heldBack())
        return;
    setScale(scale);
    // A range already in force is not sent again, as a user would not click it again.
    if (range != range_)
        chooseRange(range);
    if (kind == UserPatternKind::ColorWindow || kind == UserPatternKind::ColorField) {
        setLevelText(Level::Red, levels.value(0));
        setLevelText(Level::Green, levels.value(1));
        setLevelText(Level::Blue, levels.value(2));
    } else {
        setLevelText(Level::Gray, levels.value(0));
    }
    if (kind == UserPatternKind::GrayBorder)
        sendGrayBorder();
    else
        sendUserPattern(kind);
}

void ControlModel::sendGrayBorder() {
    if (heldBack())
        return;
    OriginScope origin(session_->channel(), ExchangeOrigin::UserPattern);
    const UserPatternPlan plan =
        PlanUserPattern(UserPatternKind::GrayBorder, scale_, {readLevel(Level::Gray).text});
    for (const QString &word : plan.beforeRow)
        transmit(word);
    borderValueText_ = plan.patternText;
    setLabel(Label::Border, QStringLiteral("Gray Border ") + borderValueText_);
    // Shows the border on the user window; no history row, the pattern labels stay as they were.
    for (const QString &word : plan.afterRow)
        transmit(word);
    session_->clearPattern();
    session_->choosePattern(plan.markGroup, plan.markIndex);
}

void ControlModel::defaultBorders() {
    if (heldBack())
        return;
    OriginScope origin(session_->channel(), ExchangeOrigin::UserPattern);
    borderValueText_.clear();
    updateBorderStatus();
    transmit(QStringLiteral("UWBorderF"));
}

void ControlModel::defaultColor() {
    if (heldBack())
        return;
    transmit(QStringLiteral("UvalColorF"));
}

void ControlModel::chooseRange(HdmiRange range) {
    if (heldBack()) {
        // The window's buttons may have moved already: back to the range the generator has, so
        // that levels are not read in a range it was never told.
        setRange(session_->state().range);
        return;
    }
    setRange(range);
    transmit(RangeWord(range));
}

DiscoveryResult ControlModel::checkVersion() {
    const Counter told(noticeOnLoss_);
    const DiscoveryResult result = session_->checkVersion();
    if (!result.found())
        setConnectedText(QStringLiteral("False"));
    else if (!result.firmwareOk)
        setConnectedText(QStringLiteral("True"));
    emit changed(Aspect::Connection);
    return result;
}
