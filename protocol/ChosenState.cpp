#include "protocol/ChosenState.h"

#include "protocol/Catalogue.h"

#include <iterator>

namespace {

int *slot(ChosenState &s, Setting setting) {
    switch (setting) {
    case Setting::Output:
        return &s.output;
    case Setting::DeepColor:
        return &s.deepColor;
    case Setting::Channels:
        return &s.channels;
    case Setting::Gray2Color:
        return &s.gray2Color;
    case Setting::PlugeOption:
        return &s.plugeOption;
    case Setting::WindowSize:
        return &s.windowSize;
    case Setting::CheckerboardSize:
        return &s.checkerboardSize;
    }
    return &s.output;
}

const FormatMenu kFormatMenus[] = {FormatMenu::F5994, FormatMenu::F60,    FormatMenu::F50,
                                   FormatMenu::F3DFP, FormatMenu::F3DSSH, FormatMenu::F3DTB};

} // namespace

void ChosenState::set(Setting setting, int index) {
    *slot(*this, setting) = index;
}

ChoiceItem ChosenState::item(Choice choice) const {
    switch (choice) {
    case Choice::Output:
        return {SettingArray(Setting::Output), output};
    case Choice::DeepColor:
        return {SettingArray(Setting::DeepColor), deepColor};
    case Choice::Channels:
        return {SettingArray(Setting::Channels), channels};
    case Choice::Gray2Color:
        return {SettingArray(Setting::Gray2Color), gray2Color};
    case Choice::PlugeOption:
        return {SettingArray(Setting::PlugeOption), plugeOption};
    case Choice::WindowSize:
        return {SettingArray(Setting::WindowSize), windowSize};
    case Choice::CheckerboardSize:
        return {SettingArray(Setting::CheckerboardSize), checkerboardSize};
    case Choice::Format:
        if (formatMenu < 0 || formatMenu >= int(std::size(kFormatMenus)) || format < 0)
            return {};
        return {FormatArray(FormatMenu(formatMenu)), format};
    case Choice::Pattern:
        if (patternGroup < 0 || patternGroup >= Catalogue::GroupCount || pattern < 0)
            return {};
        return {Catalogue::group(patternGroup).arrayName, pattern};
    }
    return {};
}

bool ChosenState::operator==(const ChosenState &o) const {
    return output == o.output && deepColor == o.deepColor && channels == o.channels &&
           gray2Color == o.gray2Color && formatMenu == o.formatMenu && format == o.format &&
           patternGroup == o.patternGroup && pattern == o.pattern && windowSize == o.windowSize &&
           checkerboardSize == o.checkerboardSize && plugeOption == o.plugeOption;
}

const QList<Choice> &AllChoices() {
    static const QList<Choice> all = {
        Choice::Output,     Choice::DeepColor,        Choice::Format,
        Choice::Channels,   Choice::Gray2Color,       Choice::PlugeOption,
        Choice::WindowSize, Choice::CheckerboardSize, Choice::Pattern};
    return all;
}

QStringList ChoiceArrays(Choice choice) {
    switch (choice) {
    case Choice::Format: {
        QStringList arrays;
        for (FormatMenu menu : kFormatMenus)
            arrays << FormatArray(menu);
        return arrays;
    }
    case Choice::Pattern: {
        QStringList arrays;
        for (const Catalogue::PatternGroup &g : Catalogue::groups())
            arrays << g.arrayName;
        return arrays;
    }
    default:
        return {ChosenState().item(choice).array};
    }
}

QString SettingArray(Setting setting) {
    switch (setting) {
    case Setting::Output:
        return QStringLiteral("Output");
    case Setting::DeepColor:
        return QStringLiteral("DeepColor");
    case Setting::Channels:
        return QStringLiteral("Channels");
    case Setting::Gray2Color:
        return QStringLiteral("Gray2Color");
    case Setting::PlugeOption:
        return QStringLiteral("GS_PLUGE");
    case Setting::WindowSize:
        return QStringLiteral("WSize");
    case Setting::CheckerboardSize:
        return QStringLiteral("CBSize");
    }
    return {};
}

QString FormatArray(FormatMenu menu) {
    switch (menu) {
    case FormatMenu::F5994:
        return QStringLiteral("F5994");
    case FormatMenu::F60:
        return QStringLiteral("F60");
    case FormatMenu::F50:
        return QStringLiteral("F50");
    case FormatMenu::F3DFP:
        return QStringLiteral("F3DFP");
    case FormatMenu::F3DSSH:
        return QStringLiteral("F3DSSH");
    case FormatMenu::F3DTB:
        return QStringLiteral("F3DTB");
    }
    return {};
}
