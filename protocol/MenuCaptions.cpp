#include "protocol/MenuCaptions.h"

namespace {

const QStringList kScaleNames = {QStringLiteral("Percent"), QStringLiteral("8-bit"),
                                 QStringLiteral("10-bit")};

// The captions of every entry of the menu table, kept for callers that hold on to a reference.
const QStringList &captionsOf(const MenuEntry *entry, bool other = false) {
    static const QList<QStringList> all = [] {
        QList<QStringList> lists;
        for (const MenuEntry &e : MenuEntries())
            lists << e.captions();
        return lists;
    }();
    static const QList<QStringList> others = [] {
        QList<QStringList> lists;
        for (const MenuEntry &e : MenuEntries()) {
            QStringList list;
            for (const MenuRow &row : e.rows)
                list << (row.otherCaption.isEmpty() ? row.caption : row.otherCaption);
            lists << list;
        }
        return lists;
    }();
    const int at = int(entry - MenuEntries().constData());
    return (other ? others : all).at(at);
}

} // namespace

const QStringList &FormatCaptions(FormatMenu menu) {
    return captionsOf(EntriesOf(Choice::Format).at(int(menu)));
}

const QStringList &OutputCaptions() {
    return captionsOf(FindMenuEntry(QStringLiteral("Output")));
}

const QStringList &OptionCaptions(OptionMenu menu) {
    return captionsOf(FindMenuEntry(OptionArray(menu)));
}

const QStringList &RgbChannelCaptions() {
    return captionsOf(FindMenuEntry(QStringLiteral("Channels")), true);
}

QStringList ScaleCaptions(HdmiRange range) {
    if (range == HdmiRange::Standard)
        return {QStringLiteral("8/10-bit 0%-100%  109% max"),
                QStringLiteral("8-bit  16-235 1-254 min-max"),
                QStringLiteral("10-bit  64-940 4-1019 min-max")};
    return {QStringLiteral("8/10-bit 0%-100%  109% max"),
            QStringLiteral("8-bit  16-235 0-255 min-max"),
            QStringLiteral("10-bit  64-940 0-1023 min-max")};
}

const QStringList &ScaleNames() {
    return kScaleNames;
}
