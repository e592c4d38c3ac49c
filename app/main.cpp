#include "app/WindowProgram.h"
#include "platform/CompositeSerialPort.h"

int main(int argc, char *argv[]) {
    WindowProgram program;
    program.name = QStringLiteral("hxt2416-desktop");
    program.description =
        QStringLiteral("Remote control for the HXT-2416 HDMI test-pattern generator");
    program.makePorts = [](const QCommandLineParser &, const QStringList &explicitPaths) {
        return MakeSystemPorts(explicitPaths);
    };
    return RunWindowProgram(argc, argv, program);
}
