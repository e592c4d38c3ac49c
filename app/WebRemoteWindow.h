#pragma once

#include "remote/RemoteRules.h"

#include <QHostAddress>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class RemoteModelAdapter;
class Window1;
class WebRemoteServer;

// File > Web Remote: starts and stops the page that drives the generator from a phone, and
// shows its address with the token as text and as a QR code. Not modal.
class WebRemoteWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = kRemoteDefaultPort;

    explicit WebRemoteWindow(Window1 *window);
    ~WebRemoteWindow() override;

    QComboBox *Address_Popup = nullptr;
    QSpinBox *Port_TF = nullptr;
    QPushButton *Start_PB = nullptr;
    QLabel *State_LBL = nullptr;
    QLabel *Url_LBL = nullptr;
    QPushButton *Copy_PB = nullptr;
    QLabel *QrCode_LBL = nullptr;
    QLabel *Clients_LBL = nullptr;
    QLabel *Last_LBL = nullptr;

    WebRemoteServer *server() const { return server_; }
    RemoteModelAdapter *adapter() const { return adapter_; }

    // Starts on `address`:`port` with a new token; false and the reason when it cannot listen.
    bool start(const QHostAddress &address, quint16 port, QString *error = nullptr);
    void stop();
    void Start_PB_Action();
    // Commands from the page run from now on; call from the loop the main window runs in.
    void windowReady();

private:
    void showState();
    void fillAddresses();
    QHostAddress chosenAddress() const;

    Window1 *window_;
    QString problem_; // why the last start failed
    WebRemoteServer *server_ = nullptr;
    RemoteModelAdapter *adapter_ = nullptr;
};
