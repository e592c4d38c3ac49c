#include "app/CommandLine.h"

void AddCommonOptions(QCommandLineParser &parser, const CommonOptions &options) {
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.port);
}
