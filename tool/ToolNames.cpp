#include "tool/ToolNames.h"

#include "protocol/Catalogue.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// The Format menu's captions; the window's menu bar shows the same texts.
const QStringList kCaptions5994 = {
    QStringLiteral("1080i59.94"), QStringLiteral("1080p59.94"), QStringLiteral("1080p47.95"),
    QStringLiteral("1080p29.97"), QStringLiteral("1080p23.98"), QStringLiteral("1080p23.98sF"),
    QStringLiteral("720p59.94"),  QStringLiteral("480p"),       QStringLiteral("480i"),
};
const QStringList kCaptions60 = {
    QStringLiteral("1080i60"), QStringLiteral("1080p60"), QStringLiteral("1080p48"),
    QStringLiteral("1080p30"), QStringLiteral("1080p24"), QStringLiteral("1080p24sF"),
    QStringLiteral("720p60"),
};
const QStringList kCaptions50 = {
    QStringLiteral("1080i50"), QStringLiteral("1080p50"), QStringLiteral("1080p25"),
    QStringLiteral("720p50"),  QStringLiteral("576p"),    QStringLiteral("576i"),
};
const QStringList kCaptions3DFP = {
    QStringLiteral("1080p29.97"), QStringLiteral("1080p23.98"), QStringLiteral("720p59.94"),
    QStringLiteral("1080p30"),    QStringLiteral("1080p24"),    QStringLiteral("720p60"),
    QStringLiteral("1080p25"),    QStringLiteral("720p50"),
};
const QStringList kCaptions3DSSH = {
    QStringLiteral("1080i59.94"), QStringLiteral("1080p59.94"), QStringLiteral("1080p29.97"),
    QStringLiteral("1080p23.98"), QStringLiteral("720p59.94"),  QStringLiteral("1080i60"),
    QStringLiteral("1080p60"),    QStringLiteral("1080p30"),    QStringLiteral("1080p24"),
    QStringLiteral("720p60"),     QStringLiteral("1080i50"),    QStringLiteral("1080p50"),
    QStringLiteral("1080p25"),    QStringLiteral("720p50"),
};
const QStringList kCaptions3DTB = {
    QStringLiteral("1080p59.94"), QStringLiteral("1080p29.97"), QStringLiteral("1080p23.98"),
    QStringLiteral("720p59.94"),  QStringLiteral("1080p60"),    QStringLiteral("1080p30"),
    QStringLiteral("1080p24"),    QStringLiteral("720p60"),     QStringLiteral("1080p50"),
    QStringLiteral("1080p25"),    QStringLiteral("720p50"),
};

// One accepted name of a setting and the menu item it selects.
struct SettingName {
    const char *name;
    int index;
};
struct Setting {
    const char *command;
    std::vector<SettingName> names; // the captions first, in menu order; then other spellings
    int captionCount;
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
    return {i == 0 ? QStringLiteral("RangeStd") : QStringLiteral("RangeFull")};
}

const std::vector<Setting> &settings() {
    static const std::vector<Setting> table = {
        {"output",
         {{"YCbCr 4:2:2 8-bit", 0},
          {"YCbCr 4:2:2 10-bit", 1},
          {"YCbCr 4:4:4", 2},
          {"RGB-Video", 3},
          {"RGB-PC", 4}},
         5,
         outputWords},
        {"deepcolor",
         {{"Off (8-bit/24-bit)", 0},
          {"10-bit/30-bit", 1},
          {"12-bit/36-bit", 2},
          {"off", 0},
          {"8", 0},
          {"10", 1},
          {"12", 2}},
         3,
         deepColorWords},
        // The menu shows the RGB captions while an RGB output is chosen; the words are the same.
        {"channels",
         {{"YCbCr", 0},
          {"Y only", 1},
          {"Cb only", 2},
          {"Cr only", 3},
          {"YCb only", 4},
          {"YCr only", 5},
          {"CbCr only", 6},
          {"GBR", 0},
          {"G only", 1},
          {"B only", 2},
          {"R only", 3},
          {"GB only", 4},
          {"GR only", 5},
          {"BR only", 6}},
         7,
         channelWords},
        {"gray2color",
         {{"Off", 0},
          {"Green", 1},
          {"Blue", 2},
          {"Red", 3},
          {"Cyan", 4},
          {"Yellow", 5},
          {"Magenta", 6}},
         7,
         gray2ColorWords},
        {"wsize",
         {{"5%", 0},
          {"7.5%", 1},
          {"10%", 2},
          {"10.8%", 3},
          {"12.5%", 4},
          {"15%", 5},
          {"17.5%", 6},
          {"20%", 7},
          {"5", 0},
          {"7.5", 1},
          {"10", 2},
          {"10.8", 3},
          {"12.5", 4},
          {"15", 5},
          {"17.5", 6},
          {"20", 7}},
         8,
         wsizeWords},
        {"cbsize",
         {{"2x2", 0},
          {"3x3", 1},
          {"4x4", 2},
          {"5x5", 3},
          {"6x6", 4},
          {"7x7", 5},
          {"8x8", 6},
          {"9x9", 7}},
         8,
         cbsizeWords},
        {"gspluge", {{"On", 0}, {"Off", 1}}, 2, gsplugeWords},
        {"range", {{"Standard", 0}, {"Full", 1}}, 2, rangeWords},
    };
    return table;
}

const Setting *settingNamed(const QString &command) {
    for (const Setting &s : settings())
        if (command.compare(QLatin1String(s.command), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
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

const QStringList &FormatCaptions(FormatMenu menu) {
    switch (menu) {
    case FormatMenu::F5994:
        return kCaptions5994;
    case FormatMenu::F60:
        return kCaptions60;
    case FormatMenu::F50:
        return kCaptions50;
    case FormatMenu::F3DFP:
        return kCaptions3DFP;
    case FormatMenu::F3DSSH:
        return kCaptions3DSSH;
    case FormatMenu::F3DTB:
        break;
    }
    return kCaptions3DTB;
}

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
    QStringList captions;
    if (const Setting *s = settingNamed(setting))
        for (int i = 0; i < s->captionCount; ++i)
            captions << QLatin1String(s->names.at(size_t(i)).name);
    return captions;
}

NamedChoice FindSetting(const QString &setting, const QString &caption) {
    NamedChoice choice;
    const Setting *s = settingNamed(setting);
    if (!s) {
        choice.error = QStringLiteral("unknown setting \"%1\"").arg(setting);
        return choice;
    }
    for (const SettingName &n : s->names) {
        if (caption.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            choice.words = s->words(n.index);
            choice.caption = QLatin1String(s->names.at(size_t(n.index)).name);
            return choice;
        }
    }
    choice.error =
        QStringLiteral("unknown %1 \"%2\"; one of: %3")
            .arg(QLatin1String(s->command), caption, quotedList(SettingCaptions(setting)));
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
