#pragma once
// Every field of the six register words as one table: where it lives, its
// bits, whether it is signed, and what it means in words. Settings files
// and their descriptions are written from it.
//
// CHOPCONF bits 12..4 mean different things in the two chopper modes; the
// table has a row for each meaning, with the mode it holds in. A row whose
// bits are not contiguous (the fast decay time, bits 11 and 6..4) reads its
// bits from low to high as one value.

#include "register/tmc_register.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Index of each word in the image.
enum TmcWord : int {
    W_CHOPCONF = 0,
    W_SGCSCONF_DRIVE = 1,   // SGCSCONF with the drive current scale
    W_DRVCONF = 2,
    W_DRVCTRL = 3,
    W_SMARTEN = 4,
    W_SGCSCONF_HOLD = 5,    // SGCSCONF with the hold current scale
};

struct TmcWordInfo {
    std::string_view name;      // the chip's register name
    std::string_view meaning;
    int32_t address;            // bits 19..17
};

inline constexpr TmcWordInfo TMC_WORDS[DATA_PAKETS] = {
    {"CHOPCONF", "chopper configuration", M_CHOPCONF},
    {"SGCSCONF", "stallGuard and drive current scale", M_SGCSCONF},
    {"DRVCONF", "driver configuration", M_DRVCONF},
    {"DRVCTRL", "step resolution and interpolation", M_DRVCTRL},
    {"SMARTEN", "coolStep current control", M_SMARTEN},
    {"SGCSCONF", "stallGuard and hold current scale", M_CURHOLD},
};

// Bits 19..17 of every word.
constexpr int32_t B_ADDRESS = 0xE0000;

// The chopper mode in which a row's meaning holds (CHOPCONF only).
enum class ChopperMode { Any, SpreadCycle, ConstantOffTime };

struct TmcField {
    std::string_view name;
    int word;                   // 0..5, see TmcWord
    int32_t mask;               // the field's bits in place
    bool isSigned;              // two's complement over the field's width
    ChopperMode mode;
    std::string_view meaning;
    // The value in words: field value + offset, followed by unit, unless
    // names holds a non-empty name for the field value.
    int offset = 0;
    std::span<const std::string_view> names = {};
    std::string_view unit = {};
    // What the field does, in a sentence, where a control edits it.
    std::string_view description = {};
};

namespace tmc_field_names {
inline constexpr std::string_view OFF_ON[] = {"off", "on"};
inline constexpr std::string_view BLANK_TIME[] = {"16 clocks", "24 clocks", "36 clocks", "54 clocks"};
inline constexpr std::string_view CHOPPER_MODE[] = {"spreadCycle", "constant off time"};
inline constexpr std::string_view OFF_TIME_VARIATION[] = {"fixed", "random"};
inline constexpr std::string_view OFF_TIME[] = {"0 (driver disabled, all bridges off)"};
inline constexpr std::string_view DECREMENT_PERIOD[] = {"16 clocks", "32 clocks", "48 clocks", "64 clocks"};
inline constexpr std::string_view FAST_DECAY_TIME[] = {"0 (slow decay only)"};
inline constexpr std::string_view COMPARATOR[] = {"on, it can end the fast decay",
                                                  "off, the fast decay ends by time only"};
inline constexpr std::string_view HIGH_SIDE_SLOPE[] = {"minimum", "minimum, temperature compensated",
                                                       "medium, temperature compensated", "maximum"};
inline constexpr std::string_view LOW_SIDE_SLOPE[] = {"minimum", "minimum", "medium", "maximum"};
inline constexpr std::string_view PROTECTION_OFF[] = {"on", "off"};
inline constexpr std::string_view SHORT_DELAY[] = {"3.2 µs", "1.8 µs", "1.2 µs", "0.8 µs"};
inline constexpr std::string_view STEP_INTERFACE[] = {"step and direction", "off (SPI: DRVCTRL holds coil currents)"};
inline constexpr std::string_view SENSE_VOLTAGE[] = {"310 mV", "165 mV"};
inline constexpr std::string_view READOUT[] = {"microstep position", "stallGuard level",
                                               "stallGuard level and coolStep current", "reserved"};
inline constexpr std::string_view STEP_EDGES[] = {"rising edge only", "both edges"};
inline constexpr std::string_view MICROSTEPS[] = {
    "256 microsteps", "128 microsteps", "64 microsteps", "32 microsteps", "16 microsteps",
    "8 microsteps",   "4 microsteps",   "2 microsteps",  "full step",
    "no resolution",  "no resolution",  "no resolution", "no resolution",
    "no resolution",  "no resolution",  "no resolution"};
inline constexpr std::string_view MINIMUM_CURRENT[] = {"1/2 of the current scale", "1/4 of the current scale"};
inline constexpr std::string_view DECREMENT_SPEED[] = {"1 per 32 stallGuard readings", "1 per 8 stallGuard readings",
                                                       "1 per 2 stallGuard readings", "1 per stallGuard reading"};
inline constexpr std::string_view INCREMENT_SIZE[] = {"1 step", "2 steps", "4 steps", "8 steps"};
inline constexpr std::string_view COOLSTEP_OFF[] = {"0 (coolStep off)"};
}  // namespace tmc_field_names

// Bits the chip defines that have no constant of their own in the image
// module; no control edits them, and they travel unchanged.
constexpr int32_t B_TST = 0x10000;    // DRVCONF
constexpr int32_t B_SDOFF = 0x80;     // DRVCONF
constexpr int32_t B_RDSEL = 0x30;     // DRVCONF

inline constexpr TmcField TMC_FIELDS[] = {
    // Word 0, CHOPCONF.
    {"CHM", W_CHOPCONF, B_CHM, false, ChopperMode::Any, "chopper mode", 0, tmc_field_names::CHOPPER_MODE, {},
     "spreadCycle, a hysteresis chopper, or constant off time with a fast decay of fixed length"},
    {"TBL", W_CHOPCONF, B_TBL, false, ChopperMode::Any, "blank time", 0, tmc_field_names::BLANK_TIME, {},
     "how long the current comparator is ignored after each switching, so that ringing is not taken for the coil "
     "current"},
    {"TOFF", W_CHOPCONF, B_TOFF, false, ChopperMode::Any, "off time", 0, tmc_field_names::OFF_TIME, {},
     "the length of the slow decay phase of the chopper (12 + 32 x TOFF clocks); 0 switches the driver off"},
    {"RNDTF", W_CHOPCONF, B_RNDTF, false, ChopperMode::Any, "off time variation", 0,
     tmc_field_names::OFF_TIME_VARIATION, {}, "a random change of the off time, which spreads the chopper's noise"},
    {"HSTRT", W_CHOPCONF, B_HSTRT, false, ChopperMode::SpreadCycle, "hysteresis start", 1, {}, {},
     "the hysteresis at the start of each chopper cycle, added to the hysteresis end"},
    {"HEND", W_CHOPCONF, B_HEND, false, ChopperMode::SpreadCycle, "hysteresis end", -3, {}, {},
     "the hysteresis the chopper comes down to"},
    {"HDEC", W_CHOPCONF, B_HDEC, false, ChopperMode::SpreadCycle, "hysteresis decrement period", 0,
     tmc_field_names::DECREMENT_PERIOD, {}, "how often the hysteresis falls by one, from its start to its end"},
    {"TFD", W_CHOPCONF, B_FAST_DECAY, false, ChopperMode::ConstantOffTime, "fast decay time", 0,
     tmc_field_names::FAST_DECAY_TIME, " x 32 clocks", "the length of the fast decay phase; 0 gives slow decay only"},
    {"HEND", W_CHOPCONF, B_HEND, false, ChopperMode::ConstantOffTime, "sine wave offset", -3, {}, {},
     "an offset added to the sine wave of the coil current"},
    {"FDMODE", W_CHOPCONF, B_FDMODE, false, ChopperMode::ConstantOffTime, "current comparator", 0,
     tmc_field_names::COMPARATOR, {}, "1: the current comparator does not end the fast decay, which then ends by time only"},

    // Word 1, SGCSCONF with the drive current scale.
    {"SFILT", W_SGCSCONF_DRIVE, B_SFILT, false, ChopperMode::Any, "stallGuard filter", 0, tmc_field_names::OFF_ON, {},
     "one stallGuard reading per four full steps: steadier, but slower to see a stall"},
    {"SGT", W_SGCSCONF_DRIVE, B_SGT, true, ChopperMode::Any, "stallGuard threshold", 0, {}, {},
     "the stallGuard level at which a load counts as a stall; higher values are less sensitive"},
    {"CS", W_SGCSCONF_DRIVE, B_CS, false, ChopperMode::Any, "drive current scale", 0, {}, {},
     "the motor current while it runs: (CS + 1)/32 of the full-scale current that the sense voltage and the sense "
     "resistor give"},

    // Word 2, DRVCONF.
    {"TST", W_DRVCONF, B_TST, false, ChopperMode::Any, "test mode", 0, tmc_field_names::OFF_ON},
    {"SLPH", W_DRVCONF, B_SLPH, false, ChopperMode::Any, "high-side slope", 0, tmc_field_names::HIGH_SIDE_SLOPE, {},
     "how fast the high-side switches turn; slower slopes radiate less"},
    {"SLPL", W_DRVCONF, B_SLPL, false, ChopperMode::Any, "low-side slope", 0, tmc_field_names::LOW_SIDE_SLOPE, {},
     "how fast the low-side switches turn; slower slopes radiate less"},
    {"DISS2G", W_DRVCONF, B_DISS2G, false, ChopperMode::Any, "short-to-ground protection", 0,
     tmc_field_names::PROTECTION_OFF, {}, "switches the bridges off on a short of a motor lead to ground; 1 disables it"},
    {"TS2G", W_DRVCONF, B_TS2G, false, ChopperMode::Any, "short-to-ground detection delay", 0,
     tmc_field_names::SHORT_DELAY, {}, "how long a short to ground must last before the protection acts"},
    {"SDOFF", W_DRVCONF, B_SDOFF, false, ChopperMode::Any, "step interface", 0, tmc_field_names::STEP_INTERFACE},
    {"VSENSE", W_DRVCONF, B_VSENSE, false, ChopperMode::Any, "sense voltage range", 0,
     tmc_field_names::SENSE_VOLTAGE, {},
     "the full-scale voltage across the sense resistor; 165 mV gives half the current of 310 mV in finer steps, "
     "with less heat in the resistor"},
    {"RDSEL", W_DRVCONF, B_RDSEL, false, ChopperMode::Any, "read-out", 0, tmc_field_names::READOUT},

    // Word 3, DRVCTRL (step and direction interface).
    {"INTPOL", W_DRVCTRL, B_INTPOL, false, ChopperMode::Any, "step interpolation to 256 microsteps", 0,
     tmc_field_names::OFF_ON, {}, "at 16 microsteps, each step pulse is made as 16 microsteps of 256: smoother and quieter"},
    {"DEDGE", W_DRVCTRL, B_DEDGE, false, ChopperMode::Any, "step pulse edges", 0, tmc_field_names::STEP_EDGES},
    {"MRES", W_DRVCTRL, B_MRES, false, ChopperMode::Any, "microstep resolution", 0, tmc_field_names::MICROSTEPS, {},
     "how many microsteps each full step of the motor takes"},

    // Word 4, SMARTEN.
    {"SEIMIN", W_SMARTEN, B_SEIMIN, false, ChopperMode::Any, "coolStep minimum current", 0,
     tmc_field_names::MINIMUM_CURRENT},
    {"SEDN", W_SMARTEN, B_SEDN, false, ChopperMode::Any, "coolStep current decrement", 0,
     tmc_field_names::DECREMENT_SPEED},
    {"SEMAX", W_SMARTEN, B_SEMAX, false, ChopperMode::Any,
     "coolStep upper threshold, SEMAX + 1 above SEMIN (x 32)"},
    {"SEUP", W_SMARTEN, B_SEUP, false, ChopperMode::Any, "coolStep current increment", 0,
     tmc_field_names::INCREMENT_SIZE},
    {"SEMIN", W_SMARTEN, B_SEMIN, false, ChopperMode::Any, "coolStep lower threshold", 0,
     tmc_field_names::COOLSTEP_OFF, " x 32"},

    // Word 5, SGCSCONF with the hold current scale.
    {"SFILT", W_SGCSCONF_HOLD, B_SFILT, false, ChopperMode::Any, "stallGuard filter", 0, tmc_field_names::OFF_ON},
    {"SGT", W_SGCSCONF_HOLD, B_SGT, true, ChopperMode::Any, "stallGuard threshold"},
    {"CS", W_SGCSCONF_HOLD, B_CS, false, ChopperMode::Any, "hold current scale", 0, {}, {},
     "the motor current while it stands: (CS + 1)/32 of the full-scale current, at most the drive current scale"},
};

// The field's value in a word: its bits gathered from low to high, taken
// as two's complement when the field is signed.
constexpr int32_t ReadField(const TmcField &field, int32_t word)
{
    const uint32_t bits = static_cast<uint32_t>(word);
    uint32_t value = 0;
    int width = 0;
    for (uint32_t mask = static_cast<uint32_t>(field.mask); mask != 0; mask &= mask - 1, ++width) {
        if (bits & mask & (~mask + 1))   // the lowest bit left of the mask
            value |= 1u << width;
    }
    if (field.isSigned && width > 0 && (value & (1u << (width - 1))))
        return static_cast<int32_t>(value) - (int32_t{1} << width);
    return static_cast<int32_t>(value);
}

// Whether the row's meaning holds for the word: always, except for the
// CHOPCONF rows of one chopper mode, which hold while the word's CHM says
// that mode.
constexpr bool FieldApplies(const TmcField &field, int32_t word)
{
    switch (field.mode) {
    case ChopperMode::SpreadCycle:
        return (word & B_CHM) == 0;
    case ChopperMode::ConstantOffTime:
        return (word & B_CHM) != 0;
    case ChopperMode::Any:
        break;
    }
    return true;
}

// The field's value in words, for example "16 clocks" for TBL 0 or "0" for
// HEND 3 in spreadCycle.
std::string FieldValueText(const TmcField &field, int32_t value);

// The bits of a word that no row of the word covers, address bits aside.
int32_t UnfieldedBits(int word, int32_t value);

// A row's bits as a person reads them: "bit 14", "bits 16..15", "bits 11, 6..4".
std::string BitsText(int32_t mask);
