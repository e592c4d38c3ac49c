#include "sim/GeneratorView.h"

#include <QRegularExpression>
#include <cmath>

namespace {

bool is(const QString &word, const char *name) {
    return word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool startsWith(const QString &word, const char *prefix) {
    return word.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// Words that choose what the screen shows (everything else the generator accepts is a setting).
bool isPatternWord(const QString &w) {
    static const QRegularExpression re(
        QStringLiteral("^(SplitCB(75|100)|CB(75|100)|(Red|Green|Blue|Yellow|Cyan|Magenta|White)"
                       "[WF](75|100)|Overscan|InvOverscan|XHatch|InvXHatch|NeedlePulse|"
                       "CMultiBurst|MultiBurst|CrossHair|Sharpness|CheckerBrd|InvChkerBrd|"
                       "UCheckerBd|UInvChkerBd|RampsMulti1|PLUGE.*|GSVert|GSSplitVert|GSHoriz|"
                       "GS(10|20|30|40|50|60|70|80|90|100)|GSUser|GF(0|25|50a|75|10|20|30|40|50|"
                       "60|70|80|90|100)|GFUser|UColorWin|UColorField)$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(w).hasMatch();
}

} // namespace

int PercentToCode10(double percent) {
    return int(std::lround(64.0 + percent * 876.0 / 100.0));
}

void GeneratorView::apply(const QString &word) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (digits.match(word).hasMatch()) {
        const QString target = pendingLevel_;
        pendingLevel_.clear();
        if (target.isEmpty())
            return;
        // "Uval..." words take a percentage, the "...10" words a 10-bit code.
        const bool percent = startsWith(target, "Uval");
        const int value = word.toInt();
        const int code = percent ? PercentToCode10(qMin(value, 109)) : qBound(0, value, 1023);
        if (is(target, "UvalColorR") || is(target, "UColorR10"))
            colorR = code;
        else if (is(target, "UvalColorG") || is(target, "UColorG10"))
            colorG = code;
        else if (is(target, "UvalColorB") || is(target, "UColorB10"))
            colorB = code;
        else if (is(target, "UvalField") || is(target, "UField10"))
            field = code;
        else if (is(target, "UvalWindow") || is(target, "UWindow10"))
            window = code;
        else if (is(target, "UvalChkrBd") || is(target, "UChkrBd10"))
            checker = code;
        else if (is(target, "UvalWBorder") || is(target, "UWBorder10"))
            border = code;
        return;
    }
    pendingLevel_.clear();
    static const char *const levelWords[] = {"UvalColorR",  "UvalColorG", "UvalColorB", "UColorR10",
                                             "UColorG10",   "UColorB10",  "UvalField",  "UField10",
                                             "UvalWindow",  "UWindow10",  "UvalChkrBd", "UChkrBd10",
                                             "UvalWBorder", "UWBorder10"};
    for (const char *l : levelWords) {
        if (is(word, l)) {
            pendingLevel_ = word;
            return;
        }
    }
    // Patterns first: "CheckerBrd" must not pass for a channel word.
    if (isPatternWord(word)) {
        pattern = word;
    } else if (is(word, "UvalColorF")) {
        colorR.reset();
        colorG.reset();
        colorB.reset();
    } else if (is(word, "UWBorderF")) {
        border.reset();
    } else if (is(word, "LowGS") || is(word, "NormalGS") || is(word, "HighGS")) {
        gsRange = word;
    } else if (startsWith(word, "HDFR")) {
        frameRate = word;
    } else if (is(word, "YCbCr422") || is(word, "YCbCr444") || is(word, "RGBVideo") ||
               is(word, "RGBPC")) {
        output = word;
    } else if (startsWith(word, "YCC422B")) {
        depth422 = word;
    } else if (startsWith(word, "DeepColor")) {
        depth = word;
    } else if (startsWith(word, "Ch")) {
        channels = word;
    } else if (startsWith(word, "Gray2")) {
        gray2Color = word;
    } else if (is(word, "RangeStd") || is(word, "RangeFull")) {
        range = word;
    } else if (is(word, "GSPLUGEOn") || is(word, "GSPLUGEOff")) {
        gsPluge = word;
    } else if (startsWith(word, "WSize")) {
        windowPercent = word.mid(5).toDouble();
    } else if (startsWith(word, "CBSize")) {
        checkerSize = word.mid(6).toInt();
    } else if (!word.isEmpty() && word.at(0).isDigit()) {
        format = word; // every format word starts with its line count
    }
}

bool GeneratorView::operator==(const GeneratorView &o) const {
    return pattern == o.pattern && gsRange == o.gsRange && frameRate == o.frameRate &&
           format == o.format && output == o.output && depth == o.depth && depth422 == o.depth422 &&
           channels == o.channels && gray2Color == o.gray2Color && range == o.range &&
           gsPluge == o.gsPluge && windowPercent == o.windowPercent &&
           checkerSize == o.checkerSize && colorR == o.colorR && colorG == o.colorG &&
           colorB == o.colorB && field == o.field && window == o.window && checker == o.checker &&
           border == o.border;
}
