#include "tool/ToolNames.h"

#include "protocol/Catalogue.h"
#include "protocol/Levels.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// A spelling a setting accepts besides its menu captions, and the menu item it selects.
struct Alias {
    const char *name;
    int index;
};
struct Setting {
    const char *command;
    QStringList captions;      // the menu's captions, in item order
    QStringList otherCaptions; // what the same items show in another state, in item order
    std::vector<Alias> aliases;
    QStringList (*words)(int index);
};

QStringList outputWords(int i) {
    return OutputWords(i);
}
QStringList deepColorWords(int i) {
    return {OptionWord(OptionMenu::DeepColor, i)};
}
QStringList channelWords(int i) {
    return {OptionWord(OptionMenu::Channels, i)};
}
QStringList gray2ColorWords(int i) {
    return {OptionWord(OptionMenu::Gray2Color, i)};
}
QStringList wsizeWords(int i) {
    return {OptionWord(OptionMenu::WSize, i)};
}
QStringList cbsizeWords(int i) {
    return {OptionWord(OptionMenu::CBSize, i)};
}
QStringList gsplugeWords(int i) {
    return {OptionWord(OptionMenu::GSPluge, i)};
}
// The range buttons of the user-values panel.
QStringList rangeWords(int i) {
    return {RangeWord(i == 0 ? HdmiRange::Standard : HdmiRange::Full)};
}

const std::vector<Setting> &settings() {
    static const std::vector<Setting> table = {
        {"output", OutputCaptions(), {}, {}, outputWords},
        {"deepcolor",
         OptionCaptions(OptionMenu::DeepColor),
         {},
         {{"off", 0}, {"8", 0}, {"10", 1}, {"12", 2}},
         deepColorWords},
        // The menu shows the RGB captions while an RGB output is chosen; the words are the same.
        {"channels", OptionCaptions(OptionMenu::Channels), RgbChannelCaptions(), {}, channelWords},
        {"gray2color", OptionCaptions(OptionMenu::Gray2Color), {}, {}, gray2ColorWords},
        {"wsize",
         OptionCaptions(OptionMenu::WSize),
         {},
         {{"5", 0},
          {"7.5", 1},
          {"10", 2},
          {"10.8", 3},
          {"12.5", 4},
          {"15", 5},
          {"17.5", 6},
          {"20", 7}},
         wsizeWords},
        {"cbsize", OptionCaptions(OptionMenu::CBSize), {}, {}, cbsizeWords},
        {"gspluge", OptionCaptions(OptionMenu::GSPluge), {}, {}, gsplugeWords},
        // The range buttons of the user-values panel, not a menu.
        {"range", {QStringLiteral("Standard"), QStringLiteral("Full")}, {}, {}, rangeWords},
    };
    return table;
}

const Setting *settingNamed(const QString &command) {
    for (const Setting &s : settings())
        if (command.compare(QLatin1String(s.command), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

int indexIgnoringCase(const QStringList &list, const QString &name) {
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString quotedList(const QStringList &names) {
    QStringList quoted;
    for (const QString &n : names)
        quoted << QLatin1Char('"') + n + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

int editDistance(const QString &a, const QString &b) {
    const QString x = a.toLower();
    const QString y = b.toLower();
    std::vector<int> row(size_t(y.size()) + 1);
    for (int j = 0; j <= y.size(); ++j)
        row[size_t(j)] = j;
    for (int i = 1; i <= x.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= y.size(); ++j) {
            const int above = row[size_t(j)];
            const int cost = x[i - 1] == y[j - 1] ? 0 : 1;
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[size_t(y.size())];
}

} // namespace

NamedChoice FindFormat(const QString &caption, const QString &packing) {
    NamedChoice choice;
    QList<FormatMenu> menus;
    if (packing.isEmpty())
        menus = {FormatMenu::F5994, FormatMenu::F60, FormatMenu::F50};
    else if (packing.compare(QLatin1String("fp"), Qt::CaseInsensitive) == 0)
        menus = {FormatMenu::F3DFP};
    else if (packing.compare(QLatin1String("ssh"), Qt::CaseInsensitive) == 0)
        menus = {FormatMenu::F3DSSH};
    else if (packing.compare(QLatin1String("tb"), Qt::CaseInsensitive) == 0)
        menus = {FormatMenu::F3DTB};
    else {
        choice.error = QStringLiteral("unknown 3D packing \"%1\" (fp, ssh or tb)").arg(packing);
        return choice;
    }
    QStringList all;
    for (FormatMenu menu : menus) {
        const QStringList &captions = FormatCaptions(menu);
        for (int i = 0; i < captions.size(); ++i) {
            if (captions.at(i).compare(caption, Qt::CaseInsensitive) == 0) {
                choice.words = FormatWords(menu, i);
                choice.caption = captions.at(i) + FormatLabelSuffix(menu);
                return choice;
            }
        }
        all += captions;
    }
    choice.error =
        QStringLiteral("unknown format \"%1\"%2; nearest: %3")
            .arg(caption,
                 packing.isEmpty() ? QString() : QStringLiteral(" in 3D ") + packing.toLower(),
                 quotedList(NearestNames(caption, all)));
    return choice;
}

QStringList SettingNames() {
    QStringList names;
    for (const Setting &s : settings())
        names << QLatin1String(s.command);
    return names;
}

QStringList SettingCaptions(const QString &setting) {
    const Setting *s = settingNamed(setting);
    return s ? s->captions : QStringList();
}

NamedChoice FindSetting(const QString &setting, const QString &caption) {
    NamedChoice choice;
    const Setting *s = settingNamed(setting);
    if (!s) {
        choice.error = QStringLiteral("unknown setting \"%1\"").arg(setting);
        return choice;
    }
    // The menu captions first, then the other state's captions, then the other spellings.
    int index = indexIgnoringCase(s->captions, caption);
    if (index < 0)
        index = indexIgnoringCase(s->otherCaptions, caption);
    for (size_t i = 0; index < 0 && i < s->aliases.size(); ++i)
        if (caption.compare(QLatin1String(s->aliases[i].name), Qt::CaseInsensitive) == 0)
            index = s->aliases[i].index;
    if (index < 0) {
        // Every form the setting takes, the short ones first (as --help shows them).
        QStringList shortForms;
        for (const Alias &a : s->aliases)
            shortForms << QLatin1String(a.name);
        const QString forms = shortForms.isEmpty() ? quotedList(s->captions)
                                                   : shortForms.join(QStringLiteral(", ")) +
                                                         QStringLiteral(" or a menu caption: ") +
                                                         quotedList(s->captions);
        choice.error = QStringLiteral("unknown %1 \"%2\"; one of: %3")
                           .arg(QLatin1String(s->command), caption, forms);
        return choice;
    }
    choice.words = s->words(index);
    choice.caption = s->captions.at(index);
    return choice;
}

NamedChoice FindPattern(const QString &name) {
    NamedChoice choice;
    const Catalogue::PatternRef ref = Catalogue::FindHistoryName(name);
    if (ref.found()) {
        choice.words = PatternWords(ref.group, ref.index);
        choice.caption = Catalogue::group(ref.group).captions.value(ref.index);
        return choice;
    }
    QList<Catalogue::PatternRef> byCaption;
    QStringList candidates;
    for (int g = 0; g < Catalogue::GroupCount; ++g) {
        const Catalogue::PatternGroup &group = Catalogue::group(g);
        for (int i = 0; i < group.count(); ++i) {
            if (group.captions.at(i).compare(name, Qt::CaseInsensitive) == 0)
                byCaption.append({g, i});
            candidates << group.historyNames.at(i) << group.captions.at(i);
        }
    }
    if (byCaption.size() == 1) {
        const Catalogue::PatternRef &only = byCaption.constFirst();
        choice.words = PatternWords(only.group, only.index);
        choice.caption = Catalogue::group(only.group).captions.value(only.index);
        return choice;
    }
    if (byCaption.size() > 1) {
        QStringList names;
        for (const Catalogue::PatternRef &r : byCaption)
            names << Catalogue::group(r.group).historyNames.at(r.index);
        choice.error = QStringLiteral("\"%1\" is a caption in more than one group; use one of %2")
                           .arg(name, quotedList(names));
        return choice;
    }
    candidates.removeDuplicates();
    choice.error = QStringLiteral("unknown pattern \"%1\"; nearest: %2")
                       .arg(name, quotedList(NearestNames(name, candidates)));
    return choice;
}

QStringList NearestNames(const QString &name, const QStringList &candidates, int count) {
    std::vector<std::pair<int, int>> scored; // distance, position: ties keep the table order
    for (int i = 0; i < candidates.size(); ++i)
        scored.emplace_back(editDistance(name, candidates.at(i)), i);
    std::stable_sort(scored.begin(), scored.end());
    QStringList nearest;
    QSet<QString> seen;
    for (const auto &[distance, i] : scored) {
        if (nearest.size() >= count)
            break;
        const QString &c = candidates.at(i);
        if (seen.contains(c.toLower()))
            continue;
        seen.insert(c.toLower());
        nearest << c;
    }
    return nearest;
}

namespace {
struct KindName {
    const char *name;
    UserPatternKind kind;
};
const KindName kKindNames[] = {
    {"window", UserPatternKind::GrayWindow},       {"field", UserPatternKind::GrayField},
    {"checker", UserPatternKind::Checkerboard},    {"invchecker", UserPatternKind::InvCheckerboard},
    {"colorwindow", UserPatternKind::ColorWindow}, {"colorfield", UserPatternKind::ColorField},
    {"border", UserPatternKind::GrayBorder},
};
} // namespace

bool FindUserPatternKind(const QString &name, UserPatternKind *kind) {
    for (const KindName &k : kKindNames) {
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

QStringList UserPatternKindNames() {
    QStringList names;
    for (const KindName &k : kKindNames)
        names << QLatin1String(k.name);
    return names;
}

namespace {

// Names in a column wide enough for the longest, captions after it.
QStringList twoColumns(const QList<QPair<QString, QString>> &rows) {
    qsizetype width = 0;
    for (const auto &row : rows)
        width = std::max(width, row.first.size());
    QStringList lines;
    for (const auto &row : rows)
        lines << (row.first.leftJustified(width + 2) + row.second).trimmed();
    return lines;
}

QString scaleCaption(ValueScale scale) {
    switch (scale) {
    case ValueScale::Percent:
        return QStringLiteral("in percent");
    case ValueScale::EightBit:
        return QStringLiteral("as 8-bit codes");
    case ValueScale::TenBit:
        break;
    }
    return QStringLiteral("as 10-bit codes");
}

QStringList patternLines() {
    QList<QPair<QString, QString>> rows;
    for (const Catalogue::PatternGroup &g : Catalogue::groups())
        for (int i = 0; i < g.count(); ++i)
            rows.append(
                {g.historyNames.at(i), QStringLiteral("%1 (%2)").arg(g.captions.at(i), g.caption)});
    // The user patterns' history keys: the cells after the name hold the levels.
    const struct {
        UserPatternKind kind;
        const char *caption;
        const char *cells;
    } users[] = {
        {UserPatternKind::ColorWindow, "User Color Window", "red, green, blue"},
        {UserPatternKind::ColorField, "User Color Field", "red, green, blue"},
        {UserPatternKind::GrayWindow, "User Gray Window", "gray"},
        {UserPatternKind::GrayField, "User Grayfield", "gray"},
        {UserPatternKind::Checkerboard, "User Checkerboard", "gray"},
        {UserPatternKind::InvCheckerboard, "User Inv Checkerboard", "gray"},
    };
    for (const auto &u : users)
        for (ValueScale scale : {ValueScale::Percent, ValueScale::EightBit, ValueScale::TenBit})
            rows.append(
                {UserPatternKey(u.kind, scale),
                 QStringLiteral("%1, levels %2 (cells: %3)")
                     .arg(QLatin1String(u.caption), scaleCaption(scale), QLatin1String(u.cells))});
    return twoColumns(rows);
}

QStringList formatLines() {
    const struct {
        FormatMenu menu;
        const char *how;
    } menus[] = {
        {FormatMenu::F5994, "59.94 Hz"},
        {FormatMenu::F60, "60 Hz"},
        {FormatMenu::F50, "50 Hz"},
        {FormatMenu::F3DFP, "3D frame packing, --3d fp"},
        {FormatMenu::F3DSSH, "3D side-by-side, --3d ssh"},
        {FormatMenu::F3DTB, "3D top-and-bottom, --3d tb"},
    };
    QList<QPair<QString, QString>> rows;
    for (const auto &m : menus)
        for (const QString &caption : FormatCaptions(m.menu))
            rows.append({caption, QLatin1String(m.how)});
    return twoColumns(rows);
}

} // namespace

QStringList ListableNames() {
    return QStringList{QStringLiteral("patterns"), QStringLiteral("formats")} + SettingNames();
}

bool ListNames(const QString &what, QStringList *lines, QString *error) {
    const QString name = what.trimmed().toLower();
    if (name == QLatin1String("patterns") || name == QLatin1String("pattern")) {
        *lines = patternLines();
        return true;
    }
    if (name == QLatin1String("formats") || name == QLatin1String("format")) {
        *lines = formatLines();
        return true;
    }
    const QString setting = name == QLatin1String("outputs") ? QStringLiteral("output") : name;
    if (SettingNames().contains(setting)) {
        *lines = SettingCaptions(setting);
        return true;
    }
    *error = QStringLiteral("cannot list \"%1\"; one of: %2")
                 .arg(what, ListableNames().join(QStringLiteral(", ")));
    return false;
}
