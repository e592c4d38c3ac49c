#include "remote/QrCode.h"

#include <qrencode.h>

#include <memory>

QrModules QrCodeModules(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), QRcode_free);
    QrModules modules;
    if (!code)
        return modules;
    modules.size = code->width;
    modules.dark.resize(qsizetype(code->width) * code->width);
    // Bit 0 of each byte is the module's colour; the other bits describe its role.
    for (qsizetype i = 0; i < modules.dark.size(); ++i)
        modules.dark[i] = code->data[i] & 1;
    return modules;
}

QString QrCodeTerminalText(const QrModules &code) {
    if (code.isNull())
        return {};
    // SGR colours: 30/40 black, 97/107 bright white (plain white is grey on many terminals).
    const auto colours = [](bool topDark, bool bottomDark) {
        return QStringLiteral("\x1b[%1;%2m").arg(topDark ? 30 : 97).arg(bottomDark ? 40 : 107);
    };
    const QChar upperHalf(0x2580);
    const int first = -kQrQuietZone;
    const int end = code.size + kQrQuietZone;
    QString text;
    for (int y = first; y < end; y += 2) {
        int lastPair = -1;
        for (int x = first; x < end; ++x) {
            // Past the last row (the side is odd) the quiet zone simply goes on.
            const int pair = (code.isDark(x, y) ? 2 : 0) | (code.isDark(x, y + 1) ? 1 : 0);
            if (pair != lastPair)
                text += colours(pair & 2, pair & 1);
            lastPair = pair;
            text += upperHalf;
        }
        text += QStringLiteral("\x1b[0m\n");
    }
    return text;
}
