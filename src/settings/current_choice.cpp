#include "settings/current_choice.h"

#include "settings/calculations.h"
#include "settings/regional.h"

namespace {

constexpr int LOW_RANGE = 1;    // "165 mV", the finer step
constexpr int HIGH_RANGE = 0;   // "310 mV"
constexpr int MOST_SCALE = 31;

// A current computed is not above the one asked, the asked value's own
// rounding aside.
bool NotAbove(long double rms, double amperes)
{
    return rms <= static_cast<long double>(amperes) * (1 + 1e-12L);
}

// The largest scale of the range, up to `most`, whose RMS current is not
// above the amperes asked; -1 when even scale 0 is above.
int LargestScale(const SettingsModel &model, int range, double amperes, int most)
{
    int found = -1;
    for (int scale = 0; scale <= most; ++scale)
        if (NotAbove(RmsOf(model, range, scale), amperes))
            found = scale;
    return found;
}

QString Amperes(long double rms)
{
    return AmpereText(rms, 15, DecimalSeparator());
}

QString RangeText(int range)
{
    return range == LOW_RANGE ? QStringLiteral("165 mV") : QStringLiteral("310 mV");
}

QString Asked(double amperes)
{
    return QString::number(amperes).replace(u'.', DecimalSeparator()) + QStringLiteral(" A RMS");
}

QString Chosen(const char *what, int scale, int range, const SettingsModel &model)
{
    return QStringLiteral("%1 scale %2 at %3: %4 RMS")
        .arg(QLatin1String(what))
        .arg(scale)
        .arg(RangeText(range), Amperes(RmsOf(model, range, scale)));
}

}  // namespace

long double RmsOf(const SettingsModel &model, int senseVoltageItem, int scale)
{
    return RmsCurrent(model.peakCurrent(senseVoltageItem, scale));
}

std::optional<CurrentChoice> ChooseDriveCurrent(const SettingsModel &model, double amperes, QString *problem)
{
    const long double least = RmsOf(model, LOW_RANGE, 0);
    const long double most = RmsOf(model, HIGH_RANGE, MOST_SCALE);
    const bool tooLow = !NotAbove(least, amperes);
    const bool tooHigh = static_cast<long double>(amperes) > most * (1 + 1e-12L);
    if (tooLow || tooHigh) {
        *problem = QStringLiteral("%1 is %2 than a sense resistor of %3 ohm gives: %4 to %5 RMS")
                       .arg(Asked(amperes), tooHigh ? QStringLiteral("more") : QStringLiteral("less"),
                            QString::number(model.senseResistor.value, 'f', 3).replace(u'.', DecimalSeparator()),
                            Amperes(least).chopped(2), Amperes(most));
        return std::nullopt;
    }
    // The finer range when its largest current reaches the one asked.
    const int range = amperes <= RmsOf(model, LOW_RANGE, MOST_SCALE) ? LOW_RANGE : HIGH_RANGE;
    return CurrentChoice{range, LargestScale(model, range, amperes, MOST_SCALE)};
}

std::optional<CurrentChoice> ChooseHoldCurrent(const SettingsModel &model, double amperes, QString *problem)
{
    const int range = model.senseVoltage.index == LOW_RANGE ? LOW_RANGE : HIGH_RANGE;
    const int drive = model.driveScale.value;
    const int scale = LargestScale(model, range, amperes, drive);
    if (scale < 0 || amperes > RmsOf(model, range, drive)) {
        *problem = QStringLiteral("%1 is %2: the hold current at %3 is %4 to %5 RMS, up to the drive current")
                       .arg(Asked(amperes), scale < 0 ? QStringLiteral("too low") : QStringLiteral("more than the drive current"),
                            RangeText(range), Amperes(RmsOf(model, range, 0)).chopped(2),
                            Amperes(RmsOf(model, range, drive)));
        return std::nullopt;
    }
    return CurrentChoice{range, scale};
}

QString ApplyDriveCurrent(SettingsModel &model, const CurrentChoice &choice)
{
    model.pickItem(model.senseVoltage, choice.senseVoltageItem);
    QString lowered;
    if (model.holdScale.value > choice.scale) {
        model.editSpin(model.holdScale, choice.scale);
        lowered = QStringLiteral("; hold scale lowered to %1").arg(choice.scale);
    }
    model.editSpin(model.driveScale, choice.scale);
    return Chosen("drive", model.driveScale.value, choice.senseVoltageItem, model) + lowered;
}

QString ApplyHoldCurrent(SettingsModel &model, const CurrentChoice &choice)
{
    model.editSpin(model.holdScale, choice.scale);
    return Chosen("hold", model.holdScale.value, choice.senseVoltageItem, model);
}

QStringList ApplyMotorCurrent(SettingsModel &model, double driveAmperes, std::optional<double> holdAmperes,
                              QString *problem)
{
    QStringList chosen;
    if (const std::optional<CurrentChoice> drive = ChooseDriveCurrent(model, driveAmperes, problem)) {
        chosen << ApplyDriveCurrent(model, *drive);
        if (holdAmperes) {
            if (const std::optional<CurrentChoice> hold = ChooseHoldCurrent(model, *holdAmperes, problem))
                chosen << ApplyHoldCurrent(model, *hold);
        }
    }
    return chosen;
}
