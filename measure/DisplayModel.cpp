#include "measure/DisplayModel.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>

QString EotfName(Eotf eotf) {
    switch (eotf) {
    case Eotf::Gamma:
        return QStringLiteral("gamma");
    case Eotf::Bt1886:
        return QStringLiteral("bt1886");
    case Eotf::Srgb:
        break;
    }
    return QStringLiteral("srgb");
}

double CodeToSignal(int code, HdmiRange range) {
    if (range == HdmiRange::Standard)
        return (code - 64) / 876.0;
    return code / 1023.0;
}

namespace {
double srgbCurve(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
} // namespace

double EotfLuminance(Eotf eotf, double exponent, double signal, double black, double peak) {
    const double v = std::max(signal, 0.0);
    switch (eotf) {
    case Eotf::Gamma:
        return black + (peak - black) * std::pow(v, exponent);
    case Eotf::Bt1886: {
        const double r = 1.0 / exponent;
        const double span = std::pow(peak, r) - std::pow(std::max(black, 0.0), r);
        const double a = std::pow(span, exponent);
        const double b = std::pow(std::max(black, 0.0), r) / span;
        return a * std::pow(std::max(v + b, 0.0), exponent);
    }
    case Eotf::Srgb:
        break;
    }
    return black + (peak - black) * srgbCurve(v);
}

Xyz DisplayXyz(const DisplayModel &model, int red, int green, int blue) {
    const int codes[3] = {red, green, blue};
    const ChannelErrors *errors[3] = {&model.red, &model.green, &model.blue};
    double light[3];
    for (int c = 0; c < 3; ++c) {
        double v = CodeToSignal(codes[c], model.range);
        if (model.clip)
            v = std::clamp(v, 0.0, 1.0);
        v = std::max(v, 0.0); // nothing is darker than the display's black
        if (model.bits < 10) {
            const double steps = double((1 << model.bits) - 1);
            v = std::round(v * steps) / steps;
        }
        const ChannelErrors &e = *errors[c];
        Eotf eotf = model.eotf;
        double exponent = model.gamma;
        if (e.gamma > 0) {
            exponent = e.gamma;
            if (eotf == Eotf::Srgb)
                eotf = Eotf::Gamma; // a channel with its own exponent follows a plain power
        }
        const double l = e.gain * EotfLuminance(eotf, exponent, v, model.black, model.peak) +
                         e.offset * model.peak;
        light[c] = std::max(l, 0.0);
    }
    return RgbToXyz(RgbToXyzMatrix(model.primaries), Rgb{light[0], light[1], light[2]});
}

namespace {
struct NumberKey {
    const char *key;
    double low, high;
    bool integer;
    const char *help;
    std::function<double &(DisplayModel &)> field;
};

template <typename F> std::function<double &(DisplayModel &)> at(F f) {
    return f;
}

const QVector<NumberKey> &numberKeys() {
    static const QVector<NumberKey> keys = {
        {"gamma", 1, 4, false, "exponent of the gamma and bt1886 EOTFs (2.4)",
         at([](DisplayModel &m) -> double & { return m.gamma; })},
        {"peak", 1, 10000, false, "white luminance in cd/m² (100)",
         at([](DisplayModel &m) -> double & { return m.peak; })},
        {"black", 0, 100, false, "black luminance in cd/m², below peak (0)",
         at([](DisplayModel &m) -> double & { return m.black; })},
        {"white-x", 0.2, 0.5, false, "x of the white point (0.3127)",
         at([](DisplayModel &m) -> double & { return m.primaries.white.x; })},
        {"white-y", 0.2, 0.5, false, "y of the white point (0.3290)",
         at([](DisplayModel &m) -> double & { return m.primaries.white.y; })},
        {"red-gain", 0.5, 1.5, false, "red light multiplied by this (1)",
         at([](DisplayModel &m) -> double & { return m.red.gain; })},
        {"green-gain", 0.5, 1.5, false, "green light multiplied by this (1)",
         at([](DisplayModel &m) -> double & { return m.green.gain; })},
        {"blue-gain", 0.5, 1.5, false, "blue light multiplied by this (1)",
         at([](DisplayModel &m) -> double & { return m.blue.gain; })},
        {"red-offset", -0.1, 0.1, false, "red light added, as a fraction of peak (0)",
         at([](DisplayModel &m) -> double & { return m.red.offset; })},
        {"green-offset", -0.1, 0.1, false, "green light added, as a fraction of peak (0)",
         at([](DisplayModel &m) -> double & { return m.green.offset; })},
        {"blue-offset", -0.1, 0.1, false, "blue light added, as a fraction of peak (0)",
         at([](DisplayModel &m) -> double & { return m.blue.offset; })},
        {"red-gamma", 1, 4, false, "red's own exponent (the display's)",
         at([](DisplayModel &m) -> double & { return m.red.gamma; })},
        {"green-gamma", 1, 4, false, "green's own exponent (the display's)",
         at([](DisplayModel &m) -> double & { return m.green.gamma; })},
        {"blue-gamma", 1, 4, false, "blue's own exponent (the display's)",
         at([](DisplayModel &m) -> double & { return m.blue.gamma; })},
        {"noise", 0, 0.5, false,
         "meter noise, standard deviation as a fraction of each reading (0)",
         at([](DisplayModel &m) -> double & { return m.noise; })},
    };
    return keys;
}

// Keys whose values are words or whole numbers, in the order of the help text.
const char *const kWordKeys[] = {"eotf", "primaries", "range", "clip", "bits", "delay", "seed"};

QString outOfRange(const QString &key, const QString &value, double low, double high) {
    return QStringLiteral("%1=%2 is out of range (%3 to %4)")
        .arg(key, value, QString::number(low, 'g', 10), QString::number(high, 'g', 10));
}

QStringList knownKeys() {
    QStringList keys;
    for (const char *k : kWordKeys)
        keys << QLatin1String(k);
    for (const NumberKey &k : numberKeys())
        keys << QLatin1String(k.key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool parseWhole(const QString &key, const QString &value, qint64 low, qint64 high, qint64 *out,
                QString *error) {
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok) {
        *error = QStringLiteral("%1=%2 is not a whole number").arg(key, value);
        return false;
    }
    if (n < low || n > high) {
        *error = outOfRange(key, value, double(low), double(high));
        return false;
    }
    *out = n;
    return true;
}

bool parseItem(const QString &key, const QString &value, DisplayModel *m, QString *error) {
    const QString word = value.toLower();
    if (key == QLatin1String("eotf")) {
        if (word == QLatin1String("bt1886"))
            m->eotf = Eotf::Bt1886;
        else if (word == QLatin1String("gamma"))
            m->eotf = Eotf::Gamma;
        else if (word == QLatin1String("srgb"))
            m->eotf = Eotf::Srgb;
        else {
            *error = QStringLiteral("eotf=%1 is not bt1886, gamma or srgb").arg(value);
            return false;
        }
        return true;
    }
    if (key == QLatin1String("primaries")) {
        const Xy white = m->primaries.white;
        if (!ParsePrimaries(value, &m->primaries)) {
            *error = QStringLiteral("primaries=%1 is not rec709, p3-d65 or rec2020").arg(value);
            return false;
        }
        m->primaries.white = white; // white-x and white-y may come first
        return true;
    }
    if (key == QLatin1String("range")) {
        if (word == QLatin1String("limited") || word == QLatin1String("standard"))
            m->range = HdmiRange::Standard;
        else if (word == QLatin1String("full"))
            m->range = HdmiRange::Full;
        else {
            *error = QStringLiteral("range=%1 is not limited or full").arg(value);
            return false;
        }
        return true;
    }
    if (key == QLatin1String("clip")) {
        if (word == QLatin1String("on"))
            m->clip = true;
        else if (word == QLatin1String("off"))
            m->clip = false;
        else {
            *error = QStringLiteral("clip=%1 is not on or off").arg(value);
            return false;
        }
        return true;
    }
    qint64 n = 0;
    if (key == QLatin1String("bits")) {
        if (!parseWhole(key, value, 6, 10, &n, error))
            return false;
        m->bits = int(n);
        return true;
    }
    if (key == QLatin1String("delay")) {
        if (!parseWhole(key, value, 0, 60000, &n, error))
            return false;
        m->delayMs = int(n);
        return true;
    }
    if (key == QLatin1String("seed")) {
        if (!parseWhole(key, value, 0, 4294967295LL, &n, error))
            return false;
        m->seed = quint32(n);
        return true;
    }
    for (const NumberKey &k : numberKeys()) {
        if (key != QLatin1String(k.key))
            continue;
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v)) {
            *error = QStringLiteral("%1=%2 is not a number").arg(key, value);
            return false;
        }
        if (v < k.low || v > k.high) {
            *error = outOfRange(key, value, k.low, k.high);
            return false;
        }
        k.field(*m) = v;
        return true;
    }
    *error = QStringLiteral("unknown key \"%1\" (known: %2)").arg(key, knownKeys().join(", "));
    return false;
}
} // namespace

DisplayModelParse ParseDisplayModel(const QString &text) {
    DisplayModelParse out;
    if (text.trimmed().isEmpty()) {
        out.ok = true;
        return out;
    }
    QSet<QString> seen;
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString &raw : items) {
        const QString item = raw.trimmed();
        const int eq = item.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? item : item.left(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : item.mid(eq + 1).trimmed();
        if (item.isEmpty()) {
            out.error = QStringLiteral("an empty item in \"%1\"").arg(text);
            return out;
        }
        if (eq < 0 || value.isEmpty()) {
            out.error = QStringLiteral("\"%1\" needs a value (%1=...)").arg(key);
            return out;
        }
        if (seen.contains(key)) {
            out.error = QStringLiteral("\"%1\" is given twice").arg(key);
            return out;
        }
        seen.insert(key);
        if (!parseItem(key, value, &out.model, &out.error))
            return out;
    }
    if (!(out.model.black < out.model.peak)) {
        out.error = QStringLiteral("black=%1 is not below peak=%2")
                        .arg(out.model.black, 0, 'g', 10)
                        .arg(out.model.peak, 0, 'g', 10);
        return out;
    }
    out.ok = true;
    return out;
}

QStringList DisplayModelKeys() {
    QStringList lines;
    lines << QStringLiteral("eotf=bt1886|gamma|srgb: the display's transfer function (bt1886)")
          << QStringLiteral("primaries=rec709|p3-d65|rec2020: the display's primaries (rec709)")
          << QStringLiteral("range=limited|full: the HDMI range the display decodes (limited)")
          << QStringLiteral("clip=on|off: below-black and above-white shown as black and white "
                            "(on)")
          << QStringLiteral("bits=6..10: the panel's depth (10)")
          << QStringLiteral(
                 "delay=0..60000: the display's response time in ms, to 63 % of a change (0)")
          << QStringLiteral("seed=0..4294967295: the noise's seed (1)");
    for (const NumberKey &k : numberKeys())
        lines << QStringLiteral("%1=%2..%3: %4")
                     .arg(QLatin1String(k.key), QString::number(k.low, 'g', 10),
                          QString::number(k.high, 'g', 10), QString::fromUtf8(k.help));
    return lines;
}

QString DisplayModelText(const DisplayModel &model) {
    const DisplayModel ideal;
    QStringList items;
    const auto num = [](double v) { return QString::number(v, 'g', 12); };
    if (model.eotf != ideal.eotf)
        items << QStringLiteral("eotf=") + EotfName(model.eotf);
    Primaries rgbOnly = model.primaries;
    rgbOnly.white = D65White();
    const QString name = PrimariesName(rgbOnly);
    if (name != QLatin1String("rec709") && !name.isEmpty())
        items << QStringLiteral("primaries=") + name;
    if (model.range != ideal.range)
        items << QStringLiteral("range=full");
    if (model.clip != ideal.clip)
        items << QStringLiteral("clip=off");
    if (model.bits != ideal.bits)
        items << QStringLiteral("bits=%1").arg(model.bits);
    if (model.delayMs != ideal.delayMs)
        items << QStringLiteral("delay=%1").arg(model.delayMs);
    if (model.seed != ideal.seed)
        items << QStringLiteral("seed=%1").arg(model.seed);
    DisplayModel copy = model;
    for (const NumberKey &k : numberKeys()) {
        DisplayModel base = ideal;
        const double v = k.field(copy);
        if (v != k.field(base))
            items << QStringLiteral("%1=%2").arg(QLatin1String(k.key), num(v));
    }
    return items.join(QLatin1Char(','));
}
