// The program with a virtual HXT-2416 as one more row of the port list. Every word the virtual
// generator receives goes to standard output, one per line; diagnostics go to standard error.
#include "app/Window1.h"
#include "app/WindowProgram.h"
#include "platform/CompositeSerialPort.h"
#include "platform/QtSerialPortBackend.h"
#include "sim/VirtualSerialPort.h"
#include "sim/preview/PreviewWindow.h"

#include <QTimer>
#include <cstdio>

namespace {

struct VirtualOptions {
    QCommandLineOption firmware{QStringLiteral("firmware"),
                                QStringLiteral("Firmware version the virtual generator reports."),
                                QStringLiteral("version"), QStringLiteral("v4.72")};
    QCommandLineOption noSystem{QStringLiteral("no-system-ports"),
                                QStringLiteral("List only the virtual generator.")};
    QCommandLineOption delay{QStringLiteral("reply-delay"),
                             QStringLiteral("Milliseconds before each reply."),
                             QStringLiteral("ms"), QStringLiteral("2")};
    QCommandLineOption plugAfter{
        QStringLiteral("plug-after"),
        QStringLiteral("The virtual generator's adapter is plugged in this many milliseconds "
                       "after start, not before."),
        QStringLiteral("ms")};
    QCommandLineOption replugAfter{
        QStringLiteral("replug-after"),
        QStringLiteral("The virtual generator's adapter is pulled this many milliseconds after "
                       "start and plugged back a second later under another name."),
        QStringLiteral("ms")};
};

} // namespace

int main(int argc, char *argv[]) {
    const VirtualOptions vo;
    VirtualSerialPort *virtualList = nullptr;
    WindowProgram program;
    program.name = QStringLiteral("hxt2416-virtual");
    program.description = QStringLiteral("HXT-2416 Desktop with a virtual generator");
    program.options = {vo.firmware, vo.noSystem, vo.delay, vo.plugAfter, vo.replugAfter};
    program.makePorts = [&vo, &virtualList](const QCommandLineParser &parser,
                                            const QStringList &explicitPaths) {
        // Ports named with --port come first, also with --no-system-ports.
        auto composite = std::make_unique<CompositeSerialPort>();
        if (!explicitPaths.isEmpty())
            composite->addBackend(std::make_unique<QtSerialPortBackend>(explicitPaths));
        if (!parser.isSet(vo.noSystem))
            composite->addBackend(std::make_unique<QtSerialPortBackend>());
        auto virtualPorts = std::make_unique<VirtualSerialPort>();
        VirtualHxt &hxt = virtualPorts->addDevice(QStringLiteral("HXT-2416 (virtual)"));
        hxt.firmware = parser.value(vo.firmware);
        hxt.replyDelayMs = parser.value(vo.delay).toInt();
        hxt.onWord = [](const QString &word) {
            std::fputs(word.toLocal8Bit().constData(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        };
        // A serial number, so that the adapter is known again under another name.
        virtualPorts->device(0).serialNumber = QStringLiteral("V2416-0001");
        VirtualSerialPort *list = virtualPorts.get();
        if (parser.isSet(vo.plugAfter)) {
            list->device(0).present = false;
            QTimer::singleShot(parser.value(vo.plugAfter).toInt(), list,
                               [list] { list->replug(0); });
        }
        if (parser.isSet(vo.replugAfter)) {
            QTimer::singleShot(parser.value(vo.replugAfter).toInt(), list, [list] {
                list->unplug(0);
                QTimer::singleShot(1000, list, [list] {
                    list->replugAs(0, QStringLiteral("HXT-2416 (virtual, replugged)"));
                });
            });
        }
        composite->addBackend(std::move(virtualPorts));
        virtualList = list;
        return composite;
    };
    program.prepare = [&virtualList](Window1 &window) {
        window.setPreviewProvider(std::make_unique<VirtualPreview>(virtualList, 0));
    };
    return RunWindowProgram(argc, argv, program);
}
