#pragma once

#include <QImage>
#include <QString>

// The QR code of a text (byte mode, error correction level M) as a black-on-white image with
// the standard quiet zone of four modules, each module `moduleSize` pixels square. A null
// image when the text does not fit in a QR code.
QImage QrCodeImage(const QString &text, int moduleSize = 6);
