#include "meter/SimulatedMeter.h"

#include "measure/Plausible.h"

#include "session/WordLink.h"
#include "sim/VirtualHxt.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

int levelOr(const std::optional<int> &level, int fallback) {
    return level.value_or(fallback);
}

} // namespace

bool CentreCodes(const GeneratorView &view, int *red, int *green, int *blue) {
    const QString p = view.pattern;
    const int black = PercentToCode10(0);
    auto set = [&](int r, int g, int b) {
        *red = r;
        *green = g;
        *blue = b;
        return true;
    };
    if (p.compare(QLatin1String("UColorWin"), Qt::CaseInsensitive) == 0 ||
        p.compare(QLatin1String("UColorField"), Qt::CaseInsensitive) == 0)
        return set(levelOr(view.colorR, black), levelOr(view.colorG, black),
                   levelOr(view.colorB, black));
    if (p.compare(QLatin1String("GSUser"), Qt::CaseInsensitive) == 0) {
        const int v = levelOr(view.window, black);
        return set(v, v, v);
    }
    if (p.compare(QLatin1String("GFUser"), Qt::CaseInsensitive) == 0) {
        const int v = levelOr(view.field, black);
        return set(v, v, v);
    }
    // Catalogue greys: "GF50" and "GS50" are 50 % at the centre ("GF50a" too).
    static const QRegularExpression grey(QStringLiteral("^G[FS](\\d+)a?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch g = grey.match(p);
    if (g.hasMatch()) {
        const int v = PercentToCode10(g.captured(1).toInt());
        return set(v, v, v);
    }
    static const QRegularExpression colour(
        QStringLiteral("^(Red|Green|Blue|Yellow|Cyan|Magenta|White)[WF](75|100)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch c = colour.match(p);
    if (c.hasMatch()) {
        const QString name = c.captured(1).toLower();
        const int on = PercentToCode10(c.captured(2).toInt());
        const bool r = name == QLatin1String("red") || name == QLatin1String("yellow") ||
                       name == QLatin1String("magenta") || name == QLatin1String("white");
        const bool gr = name == QLatin1String("green") || name == QLatin1String("yellow") ||
                        name == QLatin1String("cyan") || name == QLatin1String("white");
        const bool b = name == QLatin1String("blue") || name == QLatin1String("cyan") ||
                       name == QLatin1String("magenta") || name == QLatin1String("white");
        return set(r ? on : black, gr ? on : black, b ? on : black);
    }
    return false;
}

SimulatedMeter::SimulatedMeter(const DisplayModel &model, QObject *parent)
    : Meter(parent), model_(model), random_(model.seed) {
    clock_.start();
}

void SimulatedMeter::watch(const VirtualHxt *hxt, WordLink *link) {
    hxt_ = hxt;
    mirroring_ = false;
    if (link_)
        link_->disconnect(this);
    link_ = link;
    if (link)
        connect(link, &WordLink::exchanged, this, [this] { lookAgain(); });
    history_.clear();
    lookAgain();
}

void SimulatedMeter::mirror(WordLink *link) {
    hxt_ = nullptr;
    mirroring_ = true;
    mirror_ = GeneratorView();
    if (link_)
        link_->disconnect(this);
    link_ = link;
    if (link)
        connect(link, &WordLink::exchanged, this, [this](const ExchangeRecord &record) {
            // Only what the generator took: a word answered "ER" or lost changed nothing we know.
            if (record.outcome != ExchangeOutcome::Ok)
                return;
            mirror_.apply(record.word);
            lookAgain();
        });
    history_.clear();
    lookAgain();
}

GeneratorView SimulatedMeter::shown() const {
    if (hxt_)
        return hxt_->view;
    return mirror_;
}

SimulatedMeter::Shown SimulatedMeter::current() const {
    const GeneratorView view = shown();
    int r = 0, g = 0, b = 0;
    if (!CentreCodes(view, &r, &g, &b)) {
        // No single colour under the meter: read as black, and say what was there.
        return {clock_.elapsed(),
                DisplayXyz(model_, PercentToCode10(0), PercentToCode10(0), PercentToCode10(0)),
                view.pattern};
    }
    return {clock_.elapsed(), DisplayXyz(model_, r, g, b),
            QStringLiteral("%1 %2 %3 %4").arg(view.pattern).arg(r).arg(g).arg(b)};
}

void SimulatedMeter::lookAgain() {
    const Shown now = current();
    if (!history_.empty() && history_.back().shown.what == now.what)
        return;
    // The first picture counts as settled: the display showed it before the meter looked.
    const Xyz from = history_.empty() ? now.xyz : lightAt(now.at);
    // Nothing before a reading under way (or before now) is asked for again.
    const qint64 keep = busy_ ? readingFrom_ : now.at;
    while (history_.size() > 1 && history_.at(1).shown.at <= keep)
        history_.pop_front();
    history_.push_back({now, from});
}

Xyz SimulatedMeter::lightAt(qint64 t) const {
    auto c = history_.crbegin();
    while (std::next(c) != history_.crend() && c->shown.at > t)
        ++c;
    const Xyz &to = c->shown.xyz;
    if (model_.delayMs <= 0)
        return to;
    const double k = std::exp(-double(std::max<qint64>(0, t - c->shown.at)) / model_.delayMs);
    return {to.X + (c->from.X - to.X) * k, to.Y + (c->from.Y - to.Y) * k,
            to.Z + (c->from.Z - to.Z) * k};
}

Xyz SimulatedMeter::meanLight(qint64 from, qint64 to) const {
    if (model_.delayMs <= 0 || to <= from)
        return lightAt(to);
    const double tau = model_.delayMs;
    Xyz sum;
    double covered = 0;
    for (size_t i = 0; i < history_.size(); ++i) {
        const Change &c = history_.at(i);
        const double at = double(c.shown.at);
        const double u0 = std::max(double(from), at);
        const double u1 = i + 1 < history_.size()
                              ? std::min(double(to), double(history_.at(i + 1).shown.at))
                              : double(to);
        if (u1 <= u0)
            continue;
        // The integral of to + (from - to) exp(-(u - at) / tau) over [u0, u1].
        const double width = u1 - u0;
        const double decay = tau * (std::exp(-(u0 - at) / tau) - std::exp(-(u1 - at) / tau));
        const Xyz &target = c.shown.xyz;
        sum.X += target.X * width + (c.from.X - target.X) * decay;
        sum.Y += target.Y * width + (c.from.Y - target.Y) * decay;
        sum.Z += target.Z * width + (c.from.Z - target.Z) * decay;
        covered += width;
    }
    if (covered <= 0)
        return lightAt(to);
    return {sum.X / covered, sum.Y / covered, sum.Z / covered};
}

QStringList SimulatedMeter::arguments() const {
    const QString text = DisplayModelText(model_);
    return text.isEmpty() ? QStringList() : QStringList{QStringLiteral("--display"), text};
}

void SimulatedMeter::open() {
    open_ = true;
    busy_ = false;
    if (history_.empty())
        lookAgain();
    QTimer::singleShot(0, this, [this] {
        if (open_)
            emit ready();
    });
}

void SimulatedMeter::read() {
    if (!open_ || busy_) {
        emit failed(open_ ? QStringLiteral("the meter is busy with another reading")
                          : QStringLiteral("the meter is not open"));
        return;
    }
    lookAgain();
    busy_ = true;
    readingFrom_ = clock_.elapsed();
    const int id = ++readingId_;
    // An instant display is read at once, as the light cannot move during the reading; else the
    // reading lasts as long as the display's time constant and gives the mean light over it, as
    // a colorimeter integrates, so that readings in a row differ while the light still moves.
    if (model_.delayMs <= 0)
        finishReading(id);
    else
        QTimer::singleShot(model_.delayMs, Qt::PreciseTimer, this,
                           [this, id] { finishReading(id); });
}

void SimulatedMeter::finishReading(int id) {
    if (!busy_ || id != readingId_)
        return;
    lookAgain();
    const Xyz shown = meanLight(readingFrom_, clock_.elapsed());
    const QString what = history_.back().shown.what;
    // The same rule as for a real meter: a reading no display can give (a model pushed past
    // 10000 cd/m², a negative offset, noise) is read again, and fails with its line at last.
    constexpr int Retries = 3;
    QString refused;
    MeterReading result;
    for (int attempt = 0; attempt <= Retries; ++attempt) {
        Xyz xyz = shown;
        if (model_.noise > 0) {
            xyz.X *= 1 + model_.noise * gauss_(random_);
            xyz.Y *= 1 + model_.noise * gauss_(random_);
            xyz.Z *= 1 + model_.noise * gauss_(random_);
        }
        result = {xyz, QDateTime::currentDateTime(),
                  QStringLiteral("XYZ: %1 %2 %3 (%4)")
                      .arg(xyz.X, 0, 'f', 6)
                      .arg(xyz.Y, 0, 'f', 6)
                      .arg(xyz.Z, 0, 'f', 6)
                      .arg(what)};
        const QString why = ImplausibleReading(xyz);
        if (why.isEmpty()) {
            refused.clear();
            break;
        }
        refused = QStringLiteral("the simulated meter's result was refused (%1): \"%2\" (%3 tries)")
                      .arg(why, result.rawLine)
                      .arg(attempt + 1);
        // Without noise every try reads the same.
        if (model_.noise <= 0)
            break;
    }
    // Never in the caller's own call: a meter's answer always comes from the event loop.
    QTimer::singleShot(0, this, [this, id, result, refused] {
        if (!busy_ || id != readingId_)
            return;
        busy_ = false;
        if (refused.isEmpty())
            emit reading(result);
        else
            emit failed(refused);
    });
}

void SimulatedMeter::close() {
    const bool wasReading = busy_;
    open_ = false;
    busy_ = false;
    if (wasReading)
        emit failed(QStringLiteral("the meter was closed while a reading was under way; the "
                                   "reading was dropped"));
}
