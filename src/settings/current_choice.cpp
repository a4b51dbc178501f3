#include "settings/current_choice.h"

#include "settings/calculations.h"
#include "settings/regional.h"
#include "settings/settings_format.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int LowRange = 1;    // "165 mV", the finer step
constexpr int HighRange = 0;   // "310 mV"
constexpr int HighestScale = 31;

int rangeOf(const SettingsModel &model)
{
    return model.senseVoltage.index == LowRange ? LowRange : HighRange;
}

// The largest scale of the range, up to `most`, whose current to the mA is
// not above the milliamperes asked; -1 when even scale 0 is above.
int largestScale(const SettingsModel &model, int range, qint64 asked, int most)
{
    int found = -1;
    for (int scale = 0; scale <= most; ++scale)
        if (milliamperes(rmsOf(model, range, scale)) <= asked)
            found = scale;
    return found;
}

// The largest scale of the range whose current is not above `rms`, the
// current a scale of the other range gives: compared exactly, as it is no
// number typed; -1 when even scale 0 is above.
int largestScaleNotAbove(const SettingsModel &model, int range, long double rms)
{
    int found = -1;
    for (int scale = 0; scale <= HighestScale; ++scale)
        if (rmsOf(model, range, scale) <= rms)
            found = scale;
    return found;
}

// A limit as a refusal names it: to the mA as shown, so that the limit
// asked gives it.
QString limitText(long double rms)
{
    return ampereFigure(rms);
}

QString rangeText(int range)
{
    return range == LowRange ? QStringLiteral("165 mV") : QStringLiteral("310 mV");
}

QString asked(double amperes)
{
    return QString::number(amperes).replace(u'.', decimalSeparator()) + QStringLiteral(" A RMS");
}

QString chosen(const char *what, int scale, int range, const SettingsModel &model)
{
    return QStringLiteral("%1 scale %2 at %3: %4 RMS")
        .arg(QLatin1String(what))
        .arg(scale)
        .arg(rangeText(range), shownAmperes(rmsOf(model, range, scale)));
}

// The other current as the range changes under it: the largest scale of
// the new range not above the current it had, at most `most` (the drive
// scale, for the hold current), and what became of it in words.
int keptScale(const SettingsModel &model, const char *what, int scale, int from, int to, int most, QString *change)
{
    const int nearest = largestScaleNotAbove(model, to, rmsOf(model, from, scale));
    const int kept = std::clamp(nearest, 0, most);
    const QString how = nearest < 0     ? QStringLiteral("the least %1 gives").arg(rangeText(to))
                        : nearest > most ? QStringLiteral("at most the drive scale")
                                         : QStringLiteral("the nearest not above it");
    *change = QStringLiteral("%1 scale %2 at %3 (%4 RMS) becomes %5 at %6: %7 RMS, %8")
                  .arg(QLatin1String(what))
                  .arg(scale)
                  .arg(rangeText(from), shownAmperes(rmsOf(model, from, scale)))
                  .arg(kept)
                  .arg(rangeText(to), shownAmperes(rmsOf(model, to, kept)), how);
    return kept;
}

// The range and both scales set as the user would set them: a hold scale
// above the new drive scale lowered first (the drive rule would raise the
// drive scale to it), then the drive scale, then the hold scale.
void setCurrent(SettingsModel &model, int range, int drive, int hold)
{
    model.pickItem(model.senseVoltage, range);
    if (model.holdScale.value > drive)
        model.editSpin(model.holdScale, hold);
    model.editSpin(model.driveScale, drive);
    model.editSpin(model.holdScale, hold);
}

}  // namespace

long double rmsOf(const SettingsModel &model, int senseVoltageItem, int scale)
{
    return rmsCurrent(model.peakCurrent(senseVoltageItem, scale));
}

qint64 milliamperes(long double amperes)
{
    // Far beyond any current of a board, and where the digits cannot overflow.
    if (!(amperes < 1e12L))
        return 1'000'000'000'000'000;
    if (!(amperes > 0))
        return 0;
    const QString text = plainDecimalText(amperes, 15, QStringLiteral("."));
    const qsizetype point = text.indexOf(u'.');
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : (text.mid(point + 1) + QStringLiteral("000")).left(3);
    return whole.toLongLong() * 1000 + fraction.toLongLong();
}

QString shownAmperes(long double amperes)
{
    return ampereText(amperes, 15, decimalSeparator());
}

QString ampereFigure(long double amperes)
{
    const qint64 mA = milliamperes(amperes);
    return QStringLiteral("%1%2%3").arg(mA / 1000).arg(decimalSeparator()).arg(mA % 1000, 3, 10, QLatin1Char('0'));
}

namespace {

// A sense resistor below 1 mohm gives no current to choose from; the
// figures it would give mean nothing.
bool refusedWithoutCurrent(const SettingsModel &model, double amperes, QString *problem)
{
    const SenseResistor senseResistor = model.senseResistorSent();
    if (senseResistor.givesCurrent())
        return false;
    *problem = QStringLiteral("%1 cannot be chosen: %2").arg(asked(amperes), noCurrentText(senseResistor));
    return true;
}

}  // namespace

std::optional<CurrentChoice> chooseDriveCurrent(const SettingsModel &model, double amperes, QString *problem)
{
    if (refusedWithoutCurrent(model, amperes, problem))
        return std::nullopt;
    const qint64 wanted = milliamperes(amperes);
    const long double least = rmsOf(model, LowRange, 0);
    const long double most = rmsOf(model, HighRange, HighestScale);
    const bool tooLow = wanted < milliamperes(least);
    const bool tooHigh = wanted > milliamperes(most);
    if (tooLow || tooHigh) {
        *problem = QStringLiteral("%1 is %2 than a sense resistor of %3 ohm gives: %4 to %5 A RMS")
                       .arg(asked(amperes), tooHigh ? QStringLiteral("more") : QStringLiteral("less"),
                            model.senseResistorOhmsText(),
                            limitText(least), limitText(most));
        return std::nullopt;
    }
    // The finer range when its largest current reaches the one asked.
    const int range = wanted <= milliamperes(rmsOf(model, LowRange, HighestScale)) ? LowRange : HighRange;
    return CurrentChoice{range, largestScale(model, range, wanted, HighestScale)};
}

std::optional<CurrentChoice> chooseHoldCurrent(const SettingsModel &model, double amperes, QString *problem)
{
    if (refusedWithoutCurrent(model, amperes, problem))
        return std::nullopt;
    const qint64 wanted = milliamperes(amperes);
    int range = rangeOf(model);
    int drive = model.driveScale.value;
    // Below what 310 mV gives: 165 mV, where it goes so low and it gives
    // the drive current as well (the nearest not above it).
    const long double driveRms = rmsOf(model, range, drive);
    if (range == HighRange && wanted < milliamperes(rmsOf(model, HighRange, 0))
        && wanted >= milliamperes(rmsOf(model, LowRange, 0)) && driveRms <= rmsOf(model, LowRange, HighestScale)) {
        range = LowRange;
        drive = largestScaleNotAbove(model, LowRange, driveRms);
    }
    // Above the drive current only when it takes a higher scale: a hold
    // current up to the drive current asked gives at most the drive scale.
    const int scale = largestScale(model, range, wanted, HighestScale);
    if (scale < 0 || scale > drive) {
        *problem = QStringLiteral("%1 is %2: the hold current at %3 is %4 to %5 A RMS, up to the drive current")
                       .arg(asked(amperes),
                            scale < 0 ? QStringLiteral("too low") : QStringLiteral("more than the drive current"),
                            rangeText(range), limitText(rmsOf(model, range, 0)), limitText(rmsOf(model, range, drive)));
        return std::nullopt;
    }
    return CurrentChoice{range, scale};
}

QString applyDriveCurrent(SettingsModel &model, const CurrentChoice &choice, QString *otherChange)
{
    otherChange->clear();
    const int from = rangeOf(model);
    // The hold scale a write sends: a read's above the drive scale is kept
    // as far as the new drive scale allows.
    int hold = model.holdScaleSent();
    QString lowered;
    if (choice.senseVoltageItem != from) {
        hold = keptScale(model, "hold", hold, from, choice.senseVoltageItem, choice.scale, otherChange);
    } else if (hold > choice.scale) {
        hold = choice.scale;
        lowered = QStringLiteral("; hold scale lowered to %1").arg(choice.scale);
    }
    setCurrent(model, choice.senseVoltageItem, choice.scale, hold);
    return chosen("drive", model.driveScale.value, choice.senseVoltageItem, model) + lowered;
}

QString applyHoldCurrent(SettingsModel &model, const CurrentChoice &choice, QString *otherChange)
{
    otherChange->clear();
    const int from = rangeOf(model);
    int drive = model.driveScale.value;
    if (choice.senseVoltageItem != from)
        drive = keptScale(model, "drive", drive, from, choice.senseVoltageItem, HighestScale, otherChange);
    setCurrent(model, choice.senseVoltageItem, drive, choice.scale);
    return chosen("hold", model.holdScale.value, choice.senseVoltageItem, model);
}

QStringList applyMotorCurrent(SettingsModel &model, double driveAmperes, std::optional<double> holdAmperes,
                              QString *problem)
{
    QStringList chosen;
    const std::optional<CurrentChoice> drive = chooseDriveCurrent(model, driveAmperes, problem);
    if (!drive)
        return chosen;
    QString holdKept;
    chosen << applyDriveCurrent(model, *drive, &holdKept);
    // A hold current asked takes the place of the one kept.
    const std::optional<CurrentChoice> hold =
        holdAmperes ? chooseHoldCurrent(model, *holdAmperes, problem) : std::nullopt;
    if (!hold) {
        if (!holdKept.isEmpty())
            chosen << holdKept;
        return chosen;
    }
    QString driveKept;
    chosen << applyHoldCurrent(model, *hold, &driveKept);
    if (!driveKept.isEmpty())
        chosen << driveKept;
    return chosen;
}
