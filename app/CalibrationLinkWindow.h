#pragma once

#include "session/ResolveClient.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class WordLink;

// The calibration link's own small window: where the calibration program is, whether the link is
// up, and the last patch shown. Not modal: the main window keeps working beside it.
class CalibrationLinkWindow : public QWidget {
    Q_OBJECT
public:
    // Without a link the window says so and cannot connect.
    explicit CalibrationLinkWindow(WordLink *link, QWidget *parent = nullptr);

    QLineEdit *Host_TF = nullptr;
    QSpinBox *Port_TF = nullptr;
    QPushButton *Connect_PB = nullptr;
    QLabel *State_LBL = nullptr;
    QLabel *Patch_LBL = nullptr;
    QLabel *Swatch = nullptr;
    QLabel *Count_LBL = nullptr;
    QLabel *Message_LBL = nullptr;

    ResolveClient *client() const { return client_; }
    void Connect_PB_Action();

private:
    void showState();
    void showPatch(const ResolvePatchReport &report);
    void showMessage(const QString &text);

    ResolveClient *client_ = nullptr;
    bool hasLink_ = false;
};
