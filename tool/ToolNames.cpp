#include "tool/ToolNames.h"

#include "protocol/Catalogue.h"
#include "protocol/Levels.h"

#include <QPair>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// A setting the command line names: a menu of the menu table with a sub-command of its own, or
// the range buttons of the user-values panel.
struct Setting {
    QString command;
    QStringList captions;               // the menu's captions, in item order
    QStringList otherCaptions;          // what the same items show in another state, in item order
    QList<QPair<QString, int>> aliases; // other spellings and the item each selects
    QString usage;
    QString help;
    const MenuEntry *entry = nullptr; // null: the range buttons
    QStringList words(int index) const {
        if (entry)
            return entry->words(index);
        return {RangeWord(index == 0 ? HdmiRange::Standard : HdmiRange::Full)};
    }
};

const std::vector<Setting> &settings() {
    static const std::vector<Setting> table = [] {
        std::vector<Setting> out;
        for (const MenuEntry &e : MenuEntries()) {
            if (e.tool.isEmpty())
                continue;
            Setting s;
            s.command = e.tool;
            s.captions = e.captions();
            s.usage = e.toolUsage.isEmpty() ? QStringLiteral("CAPTION") : e.toolUsage;
            s.help = e.toolHelp;
            s.entry = &e;
            for (int i = 0; i < e.count(); ++i) {
                const MenuRow &row = e.rows.at(i);
                // The menu shows another caption in another state; the words are the same.
                if (!row.otherCaption.isEmpty())
                    s.otherCaptions << row.otherCaption;
                for (const QString &alias : row.aliases)
                    s.aliases.append({alias, i});
            }
            out.push_back(s);
        }
        out.push_back({QStringLiteral("range"),
                       {QStringLiteral("Standard"), QStringLiteral("Full")},
                       {},
                       {},
                       QStringLiteral("standard|full"),
                       QStringLiteral("HDMI range"),
                       nullptr});
        return out;
    }();
    return table;
}

const Setting *settingNamed(const QString &command) {
    for (const Setting &s : settings())
        if (command.compare(s.command, Qt::CaseInsensitive) == 0)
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

namespace {

// The 3D format families by the packing --3d names; the 2D families have none.
QString packingOf(FormatMenu menu) {
    switch (menu) {
    case FormatMenu::F3DFP:
        return QStringLiteral("fp");
    case FormatMenu::F3DSSH:
        return QStringLiteral("ssh");
    case FormatMenu::F3DTB:
        return QStringLiteral("tb");
    default:
        return {};
    }
}

} // namespace

NamedChoice FindFormat(const QString &caption, const QString &packing) {
    NamedChoice choice;
    QList<FormatMenu> menus;
    const QList<const MenuEntry *> families = EntriesOf(Choice::Format);
    for (int f = 0; f < families.size(); ++f)
        if (packingOf(FormatMenu(f)).compare(packing, Qt::CaseInsensitive) == 0)
            menus << FormatMenu(f);
    if (menus.isEmpty()) {
        choice.error = QStringLiteral("unknown 3D packing \"%1\" (fp, ssh or tb)").arg(packing);
        return choice;
    }
    QStringList all;
    for (FormatMenu menu : menus) {
        const MenuEntry &family = *families.at(int(menu));
        const QStringList captions = family.captions();
        for (int i = 0; i < captions.size(); ++i) {
            if (captions.at(i).compare(caption, Qt::CaseInsensitive) == 0) {
                choice.words = family.words(i);
                choice.caption = captions.at(i) + family.labelSuffix;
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
        names << s.command;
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
    for (int i = 0; index < 0 && i < s->aliases.size(); ++i)
        if (caption.compare(s->aliases.at(i).first, Qt::CaseInsensitive) == 0)
            index = s->aliases.at(i).second;
    if (index < 0) {
        // Every form the setting takes, the short ones first (as --help shows them).
        QStringList shortForms;
        for (const auto &alias : s->aliases)
            shortForms << alias.first;
        const QString forms = shortForms.isEmpty() ? quotedList(s->captions)
                                                   : shortForms.join(QStringLiteral(", ")) +
                                                         QStringLiteral(" or a menu caption: ") +
                                                         quotedList(s->captions);
        choice.error =
            QStringLiteral("unknown %1 \"%2\"; one of: %3").arg(s->command, caption, forms);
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
    QList<QPair<QString, QString>> rows;
    const QList<const MenuEntry *> families = EntriesOf(Choice::Format);
    for (int f = 0; f < families.size(); ++f) {
        const QString packing = packingOf(FormatMenu(f));
        const QString how = packing.isEmpty() ? families.at(f)->submenuCaption
                                              : families.at(f)->submenuCaption +
                                                    QStringLiteral(", --3d ") + packing;
        for (const QString &caption : families.at(f)->captions())
            rows.append({caption, how});
    }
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

QString WrappedList(const QString &lead, const QStringList &parts, int width) {
    // The lead breaks between its words, the list only between its items.
    QStringList tokens = lead.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i)
        tokens << parts.at(i) + (i + 1 < parts.size() ? QStringLiteral(",") : QString());
    QString text, line;
    for (const QString &token : tokens) {
        if (!line.isEmpty() && line.size() + 1 + token.size() > width) {
            text += line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + token;
    }
    return text + line;
}

namespace {

QString quotedIfSpaced(const QString &caption) {
    return caption.contains(QLatin1Char(' ')) ? QLatin1Char('"') + caption + QLatin1Char('"')
                                              : caption;
}

} // namespace

QList<SettingHelp> SettingHelpLines() {
    const int width = 50;
    QList<SettingHelp> lines;
    for (const Setting &s : settings()) {
        QStringList shown;
        for (const QString &caption : s.captions)
            shown << quotedIfSpaced(caption);
        // A long menu shows its first items and its last.
        if (shown.join(QStringLiteral(", ")).size() > width)
            shown = QStringList{shown.at(0), shown.at(1), QStringLiteral("..."), shown.constLast()};
        if (!s.otherCaptions.isEmpty())
            shown.last() +=
                QStringLiteral(" (or %1, ...)").arg(quotedIfSpaced(s.otherCaptions.constFirst()));
        // The captions follow what the setting chooses when the argument is one of them.
        QString summary = s.help;
        if (s.usage == QLatin1String("CAPTION"))
            summary = WrappedList(s.help + QLatin1Char(':'), shown, width);
        lines.append({s.command, s.usage, summary});
    }
    return lines;
}
