// Output, deep colour, channels and gray-to-colour: four menus that depend on one another.
#include "app/Window1.h"
#include "protocol/CommandWords.h"
#include "protocol/MenuCaptions.h"
#include "session/GeneratorSession.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

namespace {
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
const QStringList kGray2ColorLabels = {
    QStringLiteral("Off"),     QStringLiteral("Green"), QStringLiteral("Blue"),
    QStringLiteral("Red"),     QStringLiteral("Cyan"),  QStringLiteral("Yellow"),
    QStringLiteral("Magenta"),
};
constexpr int kChannelCount = 7;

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

} // namespace

int Window1::DeepColorState() const {
    return session_->chosen().index(Choice::DeepColor);
}

void Window1::Output_Action(int index) {
    session_->choose(Setting::Output, index);
    Output_LBL->setText(OutputCaptions().value(index));
    repaintNow(Output_LBL);

    // The 4:2:2 outputs carry their own depth; the remembered depth waits for 4:4:4 or RGB.
    const bool titleEnabled = OutputTakesDeepColor(index);
    const QStringList words = OutputWords(index);
    // The depth word of a 4:2:2 output goes out before the menu changes.
    for (int i = 0; i < words.size() - 1; ++i)
        SendCommand(words.at(i));
    if (QMenu *deepColorMenu = DeepColorMenu()) {
        deepColorMenu->setEnabled(titleEnabled);
        deepColorMenu->menuAction()->setEnabled(titleEnabled);
    }
    DeepColor_LBL->setText(titleEnabled ? depthText(DeepColorState()) : QStringLiteral("N/A"));

    SendCommand(words.constLast());

    const QStringList &captions =
        index >= 3 ? RgbChannelCaptions() : OptionCaptions(OptionMenu::Channels);
    for (int i = 0; i < kChannelCount; ++i)
        if (QAction *channel = Channels(i))
            channel->setText(captions.at(i));
    UpdateChannelStatus();
}

void Window1::DeepColor_Action(int index) {
    // The chosen depth is also the one remembered for the next 4:4:4 or RGB output.
    session_->choose(Setting::DeepColor, index);
    DeepColor_LBL->setText(depthText(index));
    SendCommand(OptionWord(OptionMenu::DeepColor, index));
}

void Window1::Channels_Action(int index) {
    session_->choose(Setting::Channels, index);
    SendCommand(OptionWord(OptionMenu::Channels, index));
    UpdateChannelStatus();
}

void Window1::Gray2Color_Action(int index) {
    session_->choose(Setting::Gray2Color, index);
    SendCommand(OptionWord(OptionMenu::Gray2Color, index));
    // Every choice, "Off" included, moves the channel choice back to item 0 without a word.
    session_->choose(Setting::Channels, 0);
    UpdateChannelStatus();
    Gray2Color_LBL->setText(kGray2ColorLabels.value(index));
}

void Window1::UpdateChannelStatus() {
    const ChosenState &chosen = session_->chosen();
    const int channel = shownItem(chosen.index(Choice::Channels), kChannelCount);
    const int output = shownItem(chosen.index(Choice::Output), int(OutputCaptions().size()));
    const QStringList &labels = output < 3 ? kChannelLabelsYCbCr : kChannelLabelsGBR;
    Channels_LBL->setText(labels.value(channel));
}
