#include "platform/SerialPort.h"

#include "protocol/WordCheck.h"

QString openFailureText(const OpenFailure &failure) {
    if (failure.kind != OpenFailure::Kind::Permission)
        return {};
    // Serial devices on Linux belong to a group (usually "dialout"); a fresh user is not in it.
    const QString group = failure.group.isEmpty() ? QStringLiteral("dialout") : failure.group;
    return QStringLiteral("Permission denied: you are not allowed to open the serial port %1.\n\n"
                          "Your user account is not in the group \"%2\" that owns the device. "
                          "To fix this, run\n\n"
                          "    sudo usermod -aG %2 $USER\n\n"
                          "then log out and log in again.")
        .arg(ShownText(failure.device), ShownText(group));
}
