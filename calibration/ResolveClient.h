#pragma once

#include "calibration/CalibrationClient.h"
#include "calibration/ResolveRules.h"

class QTcpSocket;
class WordLink;

// The calibration link over the Resolve protocol: connects to a calibration program that serves
// length-prefixed XML patches and shows each one on the generator through a WordLink.
class ResolveClient : public CalibrationClient {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 20002;

    explicit ResolveClient(WordLink *link, QObject *parent = nullptr);
    ~ResolveClient() override;

    QString linkName() const override { return QStringLiteral("Resolve"); }

protected:
    void openConnection() override;
    void closeConnection() override;

private:
    void onConnected();
    void onDisconnected();
    void onSocketError();
    void onReadyRead();
    void takeFrame(const QByteArray &frame);

    QTcpSocket *socket_ = nullptr;
    FrameReader reader_;
};
