#pragma once

#include <QList>
#include <QString>

// The modules of a QR code (byte mode, error correction level M), without its quiet zone.
struct QrModules {
    int size = 0; // modules per side; 0 when the text does not fit in a QR code
    QList<bool> dark;

    bool isNull() const { return size == 0; }
    // Outside the code (the quiet zone) every module is light.
    bool isDark(int x, int y) const {
        return x >= 0 && y >= 0 && x < size && y < size && dark.at(y * size + x);
    }
};
QrModules QrCodeModules(const QString &text);

// The light border a reader needs around the code, in modules.
constexpr int kQrQuietZone = 4;

// The code for a text terminal: each character cell shows two modules, one above the other, as
// an upper half block whose foreground is the upper module and background the lower one. The
// colours are set explicitly (black on white) so that the code reads on dark and light terminal
// themes alike; each line ends with the colours reset. Empty for a null code.
QString QrCodeTerminalText(const QrModules &code);
