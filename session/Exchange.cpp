#include "session/Exchange.h"

#include "protocol/WordCheck.h"

QString OriginName(ExchangeOrigin origin) {
    switch (origin) {
    case ExchangeOrigin::Menu:
        return QStringLiteral("menu");
    case ExchangeOrigin::UserPattern:
        return QStringLiteral("user-pattern button");
    case ExchangeOrigin::Replay:
        return QStringLiteral("replay");
    case ExchangeOrigin::Terminal:
        return QStringLiteral("terminal");
    case ExchangeOrigin::StartupSearch:
        return QStringLiteral("start-up search");
    case ExchangeOrigin::ConnectionPanel:
        return QStringLiteral("connection panel");
    case ExchangeOrigin::CalibrationLink:
        return QStringLiteral("calibration link");
    case ExchangeOrigin::CommandLine:
        return QStringLiteral("command-line tool");
    case ExchangeOrigin::Remote:
        return QStringLiteral("remote");
    }
    return {};
}

QString OutcomeName(ExchangeOutcome outcome) {
    switch (outcome) {
    case ExchangeOutcome::Ok:
        return QStringLiteral("OK");
    case ExchangeOutcome::Error:
        return QStringLiteral("ER");
    case ExchangeOutcome::TimedOut:
        return QStringLiteral("time-out");
    case ExchangeOutcome::NotSentDemo:
        return QStringLiteral("not sent: demo mode");
    case ExchangeOutcome::NotSentPortLost:
        return QStringLiteral("not sent: port lost");
    }
    return {};
}

QString ReplyCellText(const ExchangeRecord &record) {
    const QString received = EscapeBytes(record.reply);
    if (!record.portLost)
        return received;
    return received.isEmpty() ? QStringLiteral("port lost")
                              : received + QStringLiteral(" (port lost)");
}
