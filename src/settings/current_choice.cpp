#include "settings/current_choice.h"

#include "settings/calculations.h"
#include "settings/regional.h"

namespace {

constexpr int LowRange = 1;    // "165 mV", the finer step
constexpr int HighRange = 0;   // "310 mV"
constexpr int HighestScale = 31;

// A current computed is not above the one asked, the asked value's own
// rounding aside.
bool notAbove(long double rms, double amperes)
{
    return rms <= static_cast<long double>(amperes) * (1 + 1e-12L);
}

// The largest scale of the range, up to `most`, whose RMS current is not
// above the amperes asked; -1 when even scale 0 is above.
int largestScale(const SettingsModel &model, int range, double amperes, int most)
{
    int found = -1;
    for (int scale = 0; scale <= most; ++scale)
        if (notAbove(rmsOf(model, range, scale), amperes))
            found = scale;
    return found;
}

QString amperesText(long double rms)
{
    return ampereText(rms, 15, decimalSeparator());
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
        .arg(rangeText(range), amperesText(rmsOf(model, range, scale)));
}

}  // namespace

long double rmsOf(const SettingsModel &model, int senseVoltageItem, int scale)
{
    return rmsCurrent(model.peakCurrent(senseVoltageItem, scale));
}

std::optional<CurrentChoice> chooseDriveCurrent(const SettingsModel &model, double amperes, QString *problem)
{
    const long double least = rmsOf(model, LowRange, 0);
    const long double most = rmsOf(model, HighRange, HighestScale);
    const bool tooLow = !notAbove(least, amperes);
    const bool tooHigh = static_cast<long double>(amperes) > most * (1 + 1e-12L);
    if (tooLow || tooHigh) {
        *problem = QStringLiteral("%1 is %2 than a sense resistor of %3 ohm gives: %4 to %5 RMS")
                       .arg(asked(amperes), tooHigh ? QStringLiteral("more") : QStringLiteral("less"),
                            QString::number(model.senseResistor.value, 'f', 3).replace(u'.', decimalSeparator()),
                            amperesText(least).chopped(2), amperesText(most));
        return std::nullopt;
    }
    // The finer range when its largest current reaches the one asked.
    const int range = amperes <= rmsOf(model, LowRange, HighestScale) ? LowRange : HighRange;
    return CurrentChoice{range, largestScale(model, range, amperes, HighestScale)};
}

std::optional<CurrentChoice> chooseHoldCurrent(const SettingsModel &model, double amperes, QString *problem)
{
    const int range = model.senseVoltage.index == LowRange ? LowRange : HighRange;
    const int drive = model.driveScale.value;
    const int scale = largestScale(model, range, amperes, drive);
    if (scale < 0 || amperes > rmsOf(model, range, drive)) {
        *problem = QStringLiteral("%1 is %2: the hold current at %3 is %4 to %5 RMS, up to the drive current")
                       .arg(asked(amperes), scale < 0 ? QStringLiteral("too low") : QStringLiteral("more than the drive current"),
                            rangeText(range), amperesText(rmsOf(model, range, 0)).chopped(2),
                            amperesText(rmsOf(model, range, drive)));
        return std::nullopt;
    }
    return CurrentChoice{range, scale};
}

QString applyDriveCurrent(SettingsModel &model, const CurrentChoice &choice)
{
    model.pickItem(model.senseVoltage, choice.senseVoltageItem);
    QString lowered;
    if (model.holdScale.value > choice.scale) {
        model.editSpin(model.holdScale, choice.scale);
        lowered = QStringLiteral("; hold scale lowered to %1").arg(choice.scale);
    }
    model.editSpin(model.driveScale, choice.scale);
    return chosen("drive", model.driveScale.value, choice.senseVoltageItem, model) + lowered;
}

QString applyHoldCurrent(SettingsModel &model, const CurrentChoice &choice)
{
    model.editSpin(model.holdScale, choice.scale);
    return chosen("hold", model.holdScale.value, choice.senseVoltageItem, model);
}

QStringList applyMotorCurrent(SettingsModel &model, double driveAmperes, std::optional<double> holdAmperes,
                              QString *problem)
{
    QStringList chosen;
    if (const std::optional<CurrentChoice> drive = chooseDriveCurrent(model, driveAmperes, problem)) {
        chosen << applyDriveCurrent(model, *drive);
        if (holdAmperes) {
            if (const std::optional<CurrentChoice> hold = chooseHoldCurrent(model, *holdAmperes, problem))
                chosen << applyHoldCurrent(model, *hold);
        }
    }
    return chosen;
}
