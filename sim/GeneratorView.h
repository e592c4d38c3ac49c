#pragma once

#include <QString>
#include <optional>

// What the generator shows, as it follows from the words it accepted: the pattern and the
// settings that shape it. Settings start at the marks the program shows at start-up (the
// generator's power-on state); user levels start unknown (the generator's own defaults).
struct GeneratorView {
    QString pattern = QStringLiteral("SplitCB75");
    QString gsRange; // "LowGS", "NormalGS", "HighGS"; empty until one is received
    QString frameRate = QStringLiteral("HDFR59.94");
    QString format = QStringLiteral("1080i60");
    QString output = QStringLiteral("YCbCr444");
    QString depth = QStringLiteral("DeepColor8");
    QString depth422; // "YCC422B8" or "YCC422B10", for the 4:2:2 output
    QString channels = QStringLiteral("ChGBR");
    QString gray2Color = QStringLiteral("Gray2Off");
    QString range = QStringLiteral("RangeStd");
    QString gsPluge = QStringLiteral("GSPLUGEOn");
    double windowPercent = 10.8; // window area in percent of the screen
    int checkerSize = 4;         // squares per row and per column

    // User levels as 10-bit codes; unset while the generator uses its own default.
    std::optional<int> colorR, colorG, colorB;
    std::optional<int> field, window, checker, border;

    // Applies one accepted word. A level word waits for the number that follows it; any other
    // word in between cancels the wait.
    void apply(const QString &word);

    bool operator==(const GeneratorView &o) const;

private:
    QString pendingLevel_;
};

// A percentage of the video range as a 10-bit code (0% is 64, 100% is 940, 109% is 1019).
int PercentToCode10(double percent);
