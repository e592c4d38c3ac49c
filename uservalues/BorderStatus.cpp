// The gray border status: which border the gray-scale window now shown carries.
#include "app/Window1.h"
#include "protocol/Catalogue.h"
#include "session/GeneratorSession.h"

#include <QLabel>

void Window1::UpdateWindowsBorderStatus() {
    // Items 0 to 2 of each gray-scale group are bars and have no border.
    const ChosenState &chosen = session_->chosen();
    QString defaultLevel;
    if (chosen.index(Choice::Pattern) >= 3 && chosen.index(Choice::Pattern) <= 13) {
        const int group = chosen.array(Choice::Pattern);
        if (group == Catalogue::Grayscale10 || group == Catalogue::Grayscale100)
            defaultLevel = QStringLiteral("0%");
        else if (group == Catalogue::Grayscale109)
            defaultLevel = QStringLiteral("100%");
    }

    if (defaultLevel.isEmpty())
        Border_LBL->setText(QStringLiteral("N/A"));
    else if (borderValueText_.isEmpty())
        Border_LBL->setText(QStringLiteral("Gray Border ") + defaultLevel +
                            QStringLiteral(" (Default)"));
    else
        Border_LBL->setText(QStringLiteral("Gray Border ") + borderValueText_);
}
