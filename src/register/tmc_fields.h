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
enum RegisterWord : int {
    ChopconfWord = 0,
    DriveScaleWord = 1,   // SGCSCONF with the drive current scale
    DrvconfWord = 2,
    DrvctrlWord = 3,
    SmartenWord = 4,
    HoldScaleWord = 5,    // SGCSCONF with the hold current scale
};

// The bits that address a register: 19..17, except DRVCTRL's, whose
// address is bits 19 and 18 alone (0 and 0); its bit 17 is data, the
// polarity of coil A in SPI mode.
constexpr int32_t AddressBits = 0xE0000;
constexpr int32_t DrvctrlAddressBits = 0xC0000;

struct RegisterWordInfo {
    std::string_view name;      // the chip's register name
    std::string_view meaning;
    int32_t address;            // the address bits' value
    int32_t addressBits;        // which bits address it
};

inline constexpr RegisterWordInfo registerWords[WordCount] = {
    {"CHOPCONF", "chopper configuration", ChopconfAddress, AddressBits},
    {"SGCSCONF", "stallGuard and drive current scale", SgcsconfAddress, AddressBits},
    {"DRVCONF", "driver configuration", DrvconfAddress, AddressBits},
    {"DRVCTRL", "step resolution and interpolation", DrvctrlAddress, DrvctrlAddressBits},
    {"SMARTEN", "coolStep current control", SmartenAddress, AddressBits},
    {"SGCSCONF", "stallGuard and hold current scale", SgcsconfAddress, AddressBits},
};
// The datagram the chip takes, bits 19..0; it ignores the bits above.
constexpr int32_t DatagramBits = 0xFFFFF;

// The chopper mode in which a row's meaning holds (CHOPCONF only).
enum class ChopperMode { Any, SpreadCycle, ConstantOffTime };

struct RegisterField {
    std::string_view name;
    int word;                   // 0..5, see RegisterWord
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

namespace FieldValueNames {
inline constexpr std::string_view OffOn[] = {"off", "on"};
inline constexpr std::string_view BlankTime[] = {"16 clocks", "24 clocks", "36 clocks", "54 clocks"};
inline constexpr std::string_view ChopperModes[] = {"spreadCycle", "constant off time"};
inline constexpr std::string_view OffTimeVariation[] = {"fixed", "random"};
inline constexpr std::string_view OffTime[] = {"0 (driver disabled, all bridges off)"};
inline constexpr std::string_view DecrementPeriod[] = {"16 clocks", "32 clocks", "48 clocks", "64 clocks"};
inline constexpr std::string_view FastDecayTime[] = {"0 (slow decay only)"};
inline constexpr std::string_view Comparator[] = {"on, it can end the fast decay",
                                                  "off, the fast decay ends by time only"};
inline constexpr std::string_view HighSideSlope[] = {"minimum", "minimum, temperature compensated",
                                                       "medium, temperature compensated", "maximum"};
inline constexpr std::string_view LowSideSlope[] = {"minimum", "minimum", "medium", "maximum"};
inline constexpr std::string_view ProtectionOff[] = {"on", "off"};
inline constexpr std::string_view ShortDelay[] = {"3.2 µs", "1.8 µs", "1.2 µs", "0.8 µs"};
inline constexpr std::string_view StepInterface[] = {"step and direction", "off (SPI: DRVCTRL holds coil currents)"};
inline constexpr std::string_view SenseVoltage[] = {"310 mV", "165 mV"};
inline constexpr std::string_view Readout[] = {"microstep position", "stallGuard level",
                                               "stallGuard level and coolStep current", "reserved"};
inline constexpr std::string_view StepEdges[] = {"rising edge only", "both edges"};
inline constexpr std::string_view Microsteps[] = {
    "256 microsteps", "128 microsteps", "64 microsteps", "32 microsteps", "16 microsteps",
    "8 microsteps",   "4 microsteps",   "2 microsteps",  "full step",
    "no resolution",  "no resolution",  "no resolution", "no resolution",
    "no resolution",  "no resolution",  "no resolution"};
inline constexpr std::string_view MinimumCurrent[] = {"1/2 of the current scale", "1/4 of the current scale"};
inline constexpr std::string_view DecrementSpeed[] = {"1 per 32 stallGuard readings", "1 per 8 stallGuard readings",
                                                       "1 per 2 stallGuard readings", "1 per stallGuard reading"};
inline constexpr std::string_view IncrementSize[] = {"1 step", "2 steps", "4 steps", "8 steps"};
inline constexpr std::string_view CoolStepOff[] = {"0 (coolStep off)"};
inline constexpr std::string_view CoilAPolarity[] = {"current from OA1 to OA2", "current from OA2 to OA1"};
inline constexpr std::string_view CoilBPolarity[] = {"current from OB1 to OB2", "current from OB2 to OB1"};
}  // namespace FieldValueNames

// Bits the chip defines that have no constant of their own in the image
// module; no control edits them, and they travel unchanged.
constexpr int32_t TstBits = 0x10000;    // DRVCONF
constexpr int32_t SdoffBits = 0x80;     // DRVCONF
constexpr int32_t RdselBits = 0x30;     // DRVCONF

inline constexpr RegisterField registerFields[] = {
    // Word 0, CHOPCONF.
    {"CHM", ChopconfWord, ChmBits, false, ChopperMode::Any, "chopper mode", 0, FieldValueNames::ChopperModes, {},
     "spreadCycle, a hysteresis chopper, or constant off time with a fast decay of fixed length"},
    {"TBL", ChopconfWord, TblBits, false, ChopperMode::Any, "blank time", 0, FieldValueNames::BlankTime, {},
     "how long the current comparator is ignored after each switching, so that ringing is not taken for the coil "
     "current"},
    {"TOFF", ChopconfWord, ToffBits, false, ChopperMode::Any, "off time", 0, FieldValueNames::OffTime, {},
     "the length of the slow decay phase of the chopper (12 + 32 x TOFF clocks); 0 switches the driver off"},
    {"RNDTF", ChopconfWord, RndtfBits, false, ChopperMode::Any, "off time variation", 0,
     FieldValueNames::OffTimeVariation, {}, "a random change of the off time, which spreads the chopper's noise"},
    {"HSTRT", ChopconfWord, HstrtBits, false, ChopperMode::SpreadCycle, "hysteresis start", 1, {}, {},
     "the hysteresis at the start of each chopper cycle, added to the hysteresis end"},
    {"HEND", ChopconfWord, HendBits, false, ChopperMode::SpreadCycle, "hysteresis end", -3, {}, {},
     "the hysteresis the chopper comes down to"},
    {"HDEC", ChopconfWord, HdecBits, false, ChopperMode::SpreadCycle, "hysteresis decrement period", 0,
     FieldValueNames::DecrementPeriod, {}, "how often the hysteresis falls by one, from its start to its end"},
    {"TFD", ChopconfWord, FastDecayBits, false, ChopperMode::ConstantOffTime, "fast decay time", 0,
     FieldValueNames::FastDecayTime, " x 32 clocks", "the length of the fast decay phase; 0 gives slow decay only"},
    {"HEND", ChopconfWord, HendBits, false, ChopperMode::ConstantOffTime, "sine wave offset", -3, {}, {},
     "an offset added to the sine wave of the coil current"},
    {"FDMODE", ChopconfWord, FdmodeBits, false, ChopperMode::ConstantOffTime, "current comparator", 0,
     FieldValueNames::Comparator, {}, "1: the current comparator does not end the fast decay, which then ends by time only"},

    // Word 1, SGCSCONF with the drive current scale.
    {"SFILT", DriveScaleWord, SfiltBits, false, ChopperMode::Any, "stallGuard filter", 0, FieldValueNames::OffOn, {},
     "one stallGuard reading per four full steps: steadier, but slower to see a stall"},
    {"SGT", DriveScaleWord, SgtBits, true, ChopperMode::Any, "stallGuard threshold", 0, {}, {},
     "the stallGuard level at which a load counts as a stall; higher values are less sensitive"},
    {"CS", DriveScaleWord, CsBits, false, ChopperMode::Any, "drive current scale", 0, {}, {},
     "the motor current while it runs: (CS + 1)/32 of the full-scale current that the sense voltage and the sense "
     "resistor give"},

    // Word 2, DRVCONF.
    {"TST", DrvconfWord, TstBits, false, ChopperMode::Any, "test mode", 0, FieldValueNames::OffOn},
    {"SLPH", DrvconfWord, SlphBits, false, ChopperMode::Any, "high-side slope", 0, FieldValueNames::HighSideSlope, {},
     "how fast the high-side switches turn; slower slopes radiate less"},
    {"SLPL", DrvconfWord, SlplBits, false, ChopperMode::Any, "low-side slope", 0, FieldValueNames::LowSideSlope, {},
     "how fast the low-side switches turn; slower slopes radiate less"},
    {"DISS2G", DrvconfWord, Diss2gBits, false, ChopperMode::Any, "short-to-ground protection", 0,
     FieldValueNames::ProtectionOff, {}, "switches the bridges off on a short of a motor lead to ground; 1 disables it"},
    {"TS2G", DrvconfWord, Ts2gBits, false, ChopperMode::Any, "short-to-ground detection delay", 0,
     FieldValueNames::ShortDelay, {}, "how long a short to ground must last before the protection acts"},
    {"SDOFF", DrvconfWord, SdoffBits, false, ChopperMode::Any, "step interface", 0, FieldValueNames::StepInterface},
    {"VSENSE", DrvconfWord, VsenseBits, false, ChopperMode::Any, "sense voltage range", 0,
     FieldValueNames::SenseVoltage, {},
     "the full-scale voltage across the sense resistor; 165 mV gives half the current of 310 mV in finer steps, "
     "with less heat in the resistor. The currents shown are reckoned with 290.7 mV for 310 mV and 155.2 mV for "
     "165 mV"},
    {"RDSEL", DrvconfWord, RdselBits, false, ChopperMode::Any, "read-out", 0, FieldValueNames::Readout},

    // Word 3, DRVCTRL (step and direction interface).
    {"INTPOL", DrvctrlWord, IntpolBits, false, ChopperMode::Any, "step interpolation to 256 microsteps", 0,
     FieldValueNames::OffOn, {}, "at 16 microsteps, each step pulse is made as 16 microsteps of 256: smoother and quieter"},
    {"DEDGE", DrvctrlWord, DedgeBits, false, ChopperMode::Any, "step pulse edges", 0, FieldValueNames::StepEdges},
    {"MRES", DrvctrlWord, MresBits, false, ChopperMode::Any, "microstep resolution", 0, FieldValueNames::Microsteps, {},
     "how many microsteps each full step of the motor takes"},

    // Word 4, SMARTEN.
    {"SEIMIN", SmartenWord, SeiminBits, false, ChopperMode::Any, "coolStep minimum current", 0,
     FieldValueNames::MinimumCurrent},
    {"SEDN", SmartenWord, SednBits, false, ChopperMode::Any, "coolStep current decrement", 0,
     FieldValueNames::DecrementSpeed},
    {"SEMAX", SmartenWord, SemaxBits, false, ChopperMode::Any,
     "coolStep upper threshold, SEMAX + 1 above SEMIN (x 32)"},
    {"SEUP", SmartenWord, SeupBits, false, ChopperMode::Any, "coolStep current increment", 0,
     FieldValueNames::IncrementSize},
    {"SEMIN", SmartenWord, SeminBits, false, ChopperMode::Any, "coolStep lower threshold", 0,
     FieldValueNames::CoolStepOff, " x 32"},

    // Word 5, SGCSCONF with the hold current scale.
    {"SFILT", HoldScaleWord, SfiltBits, false, ChopperMode::Any, "stallGuard filter", 0, FieldValueNames::OffOn},
    {"SGT", HoldScaleWord, SgtBits, true, ChopperMode::Any, "stallGuard threshold"},
    {"CS", HoldScaleWord, CsBits, false, ChopperMode::Any, "hold current scale", 0, {}, {},
     "the motor current while it stands: (CS + 1)/32 of the full-scale current, at most the drive current scale"},
};

// Word 3, DRVCTRL, in SPI mode (DRVCONF's SDOFF 1): the coil currents an
// SPI master sets, in the place of the step interface's fields above. No
// control edits them, and they travel unchanged.
inline constexpr RegisterField spiModeDrvctrlFields[] = {
    {"PHA", DrvctrlWord, 0x20000, false, ChopperMode::Any, "coil A polarity", 0, FieldValueNames::CoilAPolarity},
    {"CA", DrvctrlWord, 0x1FE00, false, ChopperMode::Any, "coil A current", 0, {}, " of 255"},
    {"PHB", DrvctrlWord, 0x100, false, ChopperMode::Any, "coil B polarity", 0, FieldValueNames::CoilBPolarity},
    {"CB", DrvctrlWord, 0xFF, false, ChopperMode::Any, "coil B current", 0, {}, " of 255"},
};

// Whether DRVCTRL holds the coil currents (spiModeDrvctrlFields): the step
// interface is off in DRVCONF.
constexpr bool isSpiMode(int32_t drvconf)
{
    return (drvconf & SdoffBits) != 0;
}

// The field's value in a word: its bits gathered from low to high, taken
// as two's complement when the field is signed.
constexpr int32_t readField(const RegisterField &field, int32_t word)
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
constexpr bool fieldApplies(const RegisterField &field, int32_t word)
{
    switch (field.mode) {
    case ChopperMode::SpreadCycle:
        return (word & ChmBits) == 0;
    case ChopperMode::ConstantOffTime:
        return (word & ChmBits) != 0;
    case ChopperMode::Any:
        break;
    }
    return true;
}

// The field's value in words, for example "16 clocks" for TBL 0 or "0" for
// HEND 3 in spreadCycle.
std::string fieldValueText(const RegisterField &field, int32_t value);

// The bits of a word that no row of the word covers, address bits aside;
// for DRVCTRL in SPI mode, the rows of spiModeDrvctrlFields.
int32_t unfieldedBits(int word, int32_t value, bool spiMode = false);

// A row's bits as a person reads them: "bit 14", "bits 16..15", "bits 11, 6..4".
std::string bitsText(int32_t mask);
