#include "protocol/MenuCaptions.h"

namespace {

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

const QStringList kOutputCaptions = {
    QStringLiteral("YCbCr 4:2:2 8-bit"),
    QStringLiteral("YCbCr 4:2:2 10-bit"),
    QStringLiteral("YCbCr 4:4:4"),
    QStringLiteral("RGB-Video"),
    QStringLiteral("RGB-PC"),
};
const QStringList kDeepColorCaptions = {QStringLiteral("Off (8-bit/24-bit)"),
                                        QStringLiteral("10-bit/30-bit"),
                                        QStringLiteral("12-bit/36-bit")};
const QStringList kChannelCaptions = {
    QStringLiteral("YCbCr"),     QStringLiteral("Y only"),   QStringLiteral("Cb only"),
    QStringLiteral("Cr only"),   QStringLiteral("YCb only"), QStringLiteral("YCr only"),
    QStringLiteral("CbCr only"),
};
const QStringList kRgbChannelCaptions = {
    QStringLiteral("GBR"),     QStringLiteral("G only"),  QStringLiteral("B only"),
    QStringLiteral("R only"),  QStringLiteral("GB only"), QStringLiteral("GR only"),
    QStringLiteral("BR only"),
};
const QStringList kGray2ColorCaptions = {
    QStringLiteral("Off"),     QStringLiteral("Green"), QStringLiteral("Blue"),
    QStringLiteral("Red"),     QStringLiteral("Cyan"),  QStringLiteral("Yellow"),
    QStringLiteral("Magenta"),
};
const QStringList kWSizeCaptions = {
    QStringLiteral("5%"),    QStringLiteral("7.5%"),  QStringLiteral("10%"),
    QStringLiteral("10.8%"), QStringLiteral("12.5%"), QStringLiteral("15%"),
    QStringLiteral("17.5%"), QStringLiteral("20%"),
};
const QStringList kCBSizeCaptions = {
    QStringLiteral("2x2"), QStringLiteral("3x3"), QStringLiteral("4x4"), QStringLiteral("5x5"),
    QStringLiteral("6x6"), QStringLiteral("7x7"), QStringLiteral("8x8"), QStringLiteral("9x9"),
};
const QStringList kGSPlugeCaptions = {QStringLiteral("On"), QStringLiteral("Off")};

const QStringList kScaleNames = {QStringLiteral("Percent"), QStringLiteral("8-bit"),
                                 QStringLiteral("10-bit")};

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

const QStringList &OutputCaptions() {
    return kOutputCaptions;
}

const QStringList &OptionCaptions(OptionMenu menu) {
    switch (menu) {
    case OptionMenu::DeepColor:
        return kDeepColorCaptions;
    case OptionMenu::Channels:
        return kChannelCaptions;
    case OptionMenu::Gray2Color:
        return kGray2ColorCaptions;
    case OptionMenu::WSize:
        return kWSizeCaptions;
    case OptionMenu::CBSize:
        return kCBSizeCaptions;
    case OptionMenu::GSPluge:
        break;
    }
    return kGSPlugeCaptions;
}

const QStringList &RgbChannelCaptions() {
    return kRgbChannelCaptions;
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
