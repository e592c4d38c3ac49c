#pragma once

#include "calibration/ArgyllClient.h"
#include "calibration/ResolveClient.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class WordLink;

// The calibration link's own small window: which protocol, where the calibration program is,
// how its patches are shown, whether the link is up, and the last patch shown. Not modal: the
// main window keeps working beside it.
class CalibrationLinkWindow : public QWidget {
    Q_OBJECT
public:
    enum Protocol { Resolve = 0, Argyll = 1 };

    // Without a link the window says so and cannot connect.
    explicit CalibrationLinkWindow(WordLink *link, QWidget *parent = nullptr);

    QComboBox *Protocol_CB = nullptr;
    QLineEdit *Host_TF = nullptr;
    QSpinBox *Port_TF = nullptr;
    QPushButton *Connect_PB = nullptr;
    QComboBox *Window_CB = nullptr; // ArgyllCMS: 0 a colour field, else a window size
    QComboBox *Levels_CB = nullptr; // EightBitLevels: 0 full, 1 video
    QLabel *State_LBL = nullptr;
    QLabel *Patch_LBL = nullptr;
    QLabel *Swatch = nullptr;
    QLabel *Count_LBL = nullptr;
    QLabel *Message_LBL = nullptr;

    ResolveClient *client() const { return resolve_; }
    ArgyllClient *argyllClient() const { return argyll_; }
    // The link of the protocol chosen.
    CalibrationClient *activeClient() const;
    void Connect_PB_Action();
    void Protocol_CB_Change();
    // Ends whichever link is up (the main window is closing).
    void endLink();
    // What the main window believes the generator's HDMI range is: for the notes, and the
    // ArgyllCMS link's levels follow it until the user chooses them.
    void setHdmiRange(HdmiRange range);

signals:
    // A patch either link showed completely, for the main window's pattern label.
    void patchShown(const QString &label, const ResolvePatchReport &report);

private:
    // The ArgyllCMS link's levels as they follow the range, while the user has not chosen.
    void showRangeLevels();
    void wire(CalibrationClient *client);
    void showState();
    void showPatch(const ResolvePatchReport &report);
    void showMessage(const QString &text);

    ResolveClient *resolve_ = nullptr;
    ArgyllClient *argyll_ = nullptr;
    bool hasLink_ = false;
    bool levelsChosen_ = false; // the user picked an entry of Levels_CB for this protocol
};
