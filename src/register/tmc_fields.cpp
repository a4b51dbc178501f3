/*
 * Checks the field tables while compiling, then puts field values, leftover bits and bit positions
 * into words or numbers. The static_asserts run the header's own readField and fieldApplies on
 * sample words, so a wrong mask, mode or sign in a checked row stops the build. The functions
 * after them work from the same tables at run time and keep no state.
 */
#include "register/tmc_fields.h"

namespace {

// Rows of one word that hold in the same chopper mode never share a bit, and
// no row reaches into its word's address bits or above them.
constexpr bool rowsAreDisjoint()
{
    for (const RegisterField &a : registerFields) {
        // The range test comes first because word indexes registerWords. For CHOPCONF the mask
        // must lie within 0x1FFFF, for DRVCTRL within 0x3FFFF.
        if (a.word < 0 || a.word >= WordCount || a.mask == 0
            || (a.mask & ~(DatagramBits & ~registerWords[a.word].addressBits)) != 0)
            return false;
        for (const RegisterField &b : registerFields) {
            if (&a == &b || a.word != b.word)
                continue;
            // Any overlaps both modes; the two HEND rows may share bits because their modes
            // exclude each other.
            const bool sameMode = a.mode == ChopperMode::Any || b.mode == ChopperMode::Any || a.mode == b.mode;
            if (sameMode && (a.mask & b.mask) != 0)
                return false;
        }
    }
    return true;
}
static_assert(rowsAreDisjoint());

// The coil currents of SPI mode fill DRVCTRL's 18 data bits, each bit once.
constexpr bool spiRowsFillTheWord()
{
    int32_t covered = 0;
    for (const RegisterField &field : spiModeDrvctrlFields) {
        if (field.word != DrvctrlWord || (covered & field.mask) != 0)
            return false;
        covered |= field.mask;
    }
    return covered == (DatagramBits & ~DrvctrlAddressBits);
}
static_assert(spiRowsFillTheWord());

constexpr const RegisterField &row(std::string_view name, int word, ChopperMode mode = ChopperMode::Any)
{
    for (const RegisterField &field : registerFields)
        if (field.name == name && field.word == word && field.mode == mode)
            return field;
    // Reaching a throw is an error in a constant expression, so a renamed or removed row fails the
    // build here.
    throw "no such row";
}

// The reading of a few words, as the window decodes them.
static_assert(readField(row("SGT", DriveScaleWord), 0x0D7F05) == -1);
static_assert(readField(row("SGT", DriveScaleWord), 0x0D4005) == -64);
static_assert(readField(row("SGT", DriveScaleWord), 0x0D3F05) == 63);
// Bit 11 counts as 8 and bits 6..4 hold 1, giving 9; bit 7, also set, is outside the mask.
static_assert(readField(row("TFD", ChopconfWord, ChopperMode::ConstantOffTime), 0x84890) == 9);   // HSTRT 1, bit 11
static_assert(readField(row("TFD", ChopconfWord, ChopperMode::ConstantOffTime), 0x84070) == 7);
static_assert(readField(row("HEND", ChopconfWord, ChopperMode::SpreadCycle), 0x080180) == 3);
static_assert(readField(row("MRES", DrvctrlWord), 0xFFFFFFF8) == 8);
static_assert(fieldApplies(row("HDEC", ChopconfWord, ChopperMode::SpreadCycle), 0x80000));
static_assert(!fieldApplies(row("HDEC", ChopconfWord, ChopperMode::SpreadCycle), 0x84000));
static_assert(fieldApplies(row("FDMODE", ChopconfWord, ChopperMode::ConstantOffTime), 0x84000));

// Every row a control edits says what it does.
constexpr bool controlledRowsAreDescribed()
{
    for (const char *name : {"CHM", "TBL", "TOFF", "RNDTF", "HSTRT", "HEND", "HDEC", "TFD", "FDMODE", "SFILT", "SGT",
                             "CS", "SLPH", "SLPL", "DISS2G", "TS2G", "VSENSE", "INTPOL", "MRES"}) {
        bool described = false;
        // One described row per name is enough: SGT has a description in word 1 but none in word
        // 5.
        for (const RegisterField &field : registerFields)
            described = described || (field.name == name && !field.description.empty());
        if (!described)
            return false;
    }
    return true;
}
static_assert(controlledRowsAreDescribed());

}  // namespace

std::string fieldValueText(const RegisterField &field, int32_t value)
{
    // Names are looked up by the raw value, before the offset, and may cover only part of the
    // range: TFD 0 has a name, while TFD 9 becomes "9 x 32 clocks".
    if (value >= 0 && static_cast<size_t>(value) < field.names.size() && !field.names[value].empty())
        return std::string(field.names[value]);
    return std::to_string(static_cast<int64_t>(value) + field.offset) + std::string(field.unit);
}

int32_t unfieldedBits(int word, int32_t value, bool spiMode)
{
    // The word must be 0 to 5, as nothing checks it here. Rows of both chopper modes count as
    // covered, and bits 31..20 stay in the result if set.
    uint32_t covered = static_cast<uint32_t>(registerWords[word].addressBits);
    const std::span<const RegisterField> rows = spiMode && word == DrvctrlWord
                                                    ? std::span<const RegisterField>(spiModeDrvctrlFields)
                                                    : std::span<const RegisterField>(registerFields);
    for (const RegisterField &field : rows)
        if (field.word == word)
            covered |= static_cast<uint32_t>(field.mask);
    return static_cast<int32_t>(static_cast<uint32_t>(value) & ~covered);
}

std::string bitsText(int32_t mask)
{
    std::string text;
    int runs = 0;
    int bits = 0;
    for (int bit = 31; bit >= 0;) {
        if (!((static_cast<uint32_t>(mask) >> bit) & 1u)) {
            --bit;
            continue;
        }
        int low = bit;
        while (low > 0 && ((static_cast<uint32_t>(mask) >> (low - 1)) & 1u))
            --low;
        // For mask 0x870 the first run gives "11" and the second ", 6..4". Bits are counted, not
        // runs, so 0x30 reads "bits 5..4".
        text += (runs++ ? ", " : "") + std::to_string(bit) + (low == bit ? "" : ".." + std::to_string(low));
        bits += bit - low + 1;
        bit = low - 1;
    }
    return (bits == 1 ? "bit " : "bits ") + text;
}
