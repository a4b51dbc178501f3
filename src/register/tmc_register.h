#pragma once
// The register image of the TMC262: six 20-bit datagrams, each with its
// address in bits 19..17 (DRVCTRL's in bits 19 and 18), and the named
// constants of every field.
//
//   <Field>Bits        the field's bits in place (TblBits, CsBits, ...)
//   clearMask(bits)    every bit but these: what a write of them keeps
//   <Register>Address  the register's address bits

#include <bit>
#include <cstdint>

constexpr int WordCount = 6;   // register words in a transfer

// The image of the six words is the settings model's (index 0..5: CHOPCONF,
// SGCSCONF with the drive scale, DRVCONF, DRVCTRL, SMARTEN, SGCSCONF with
// the hold scale), the staged words of a read the link's.

// Register addresses.
constexpr int32_t ChopconfAddress = 0x80000;
constexpr int32_t SgcsconfAddress = 0xC0000;
constexpr int32_t DrvconfAddress  = 0xE0000;
constexpr int32_t DrvctrlAddress  = 0x0;
constexpr int32_t SmartenAddress  = 0xA0000;

// A write of a field keeps every other bit, those above the datagram too:
// a board's bits above bit 19, which the chip ignores, are the board's own
// and go back as they came.
constexpr int32_t clearMask(int32_t bits)
{
    return ~bits;
}

// Word 0, CHOPCONF.
constexpr int32_t TblBits    = 0x18000;
constexpr int32_t ChmBits    = 0x4000;
constexpr int32_t RndtfBits  = 0x2000;
constexpr int32_t HdecBits   = 0x1800;
constexpr int32_t FdmodeBits = 0x1000;
constexpr int32_t Hdec0Bits  = 0x800;
constexpr int32_t HendBits   = 0x780;
constexpr int32_t HstrtBits  = 0x70;
constexpr int32_t ToffBits   = 0xF;

// Words 1 and 5, SGCSCONF.
constexpr int32_t SfiltBits = 0x10000;
constexpr int32_t SgtBits   = 0x7F00;
constexpr int32_t CsBits    = 0x1F;

// Word 2, DRVCONF.
constexpr int32_t SlphBits   = 0xC000;
constexpr int32_t SlplBits   = 0x3000;
constexpr int32_t Diss2gBits = 0x400;
constexpr int32_t Ts2gBits   = 0x300;
constexpr int32_t VsenseBits = 0x40;

// Word 3, DRVCTRL.
constexpr int32_t IntpolBits = 0x200;
constexpr int32_t DedgeBits  = 0x100;
constexpr int32_t MresBits   = 0xF;

// Word 4, SMARTEN (no control edits it; it travels unchanged).
constexpr int32_t SeiminBits = 0x8000;
constexpr int32_t SednBits   = 0x6000;
constexpr int32_t SemaxBits  = 0xF00;
constexpr int32_t SeupBits   = 0x60;
constexpr int32_t SeminBits  = 0xF;

// Bits a chopper mode switch exchanges (CHM, HDEC, HEND, HSTRT); the fast
// decay time (bits 11 and 6..4).
constexpr int32_t ModeFieldBits = ChmBits | HdecBits | HendBits | HstrtBits;   // 0x5FF0
constexpr int32_t FastDecayBits = HstrtBits | Hdec0Bits;                      // 0x870

static_assert((clearMask(HendBits) & 0xFFFFF) == 0xFF87F && (clearMask(ToffBits) & 0xFFFFF) == 0xFFFF0
              && (clearMask(MresBits) & 0xFFFFF) == 0xFFFF0 && (clearMask(SeminBits) & 0xFFFFF) == 0xFFFF0);
static_assert(ModeFieldBits == 0x5FF0 && (clearMask(ModeFieldBits) & 0xFFFFF) == 0xFA00F);
static_assert((clearMask(FastDecayBits) & 0xFFFFF) == 0xFF78F && (clearMask(MresBits | IntpolBits) & 0xFFFFF) == 0xFFDF0);
static_assert(static_cast<uint32_t>(clearMask(ToffBits)) >> 20 == 0xFFF);

// The one write every edit of the image goes through:
//   word := (word and keptBits) or bits
constexpr void mergeBits(int32_t &word, int32_t keptBits, int32_t bits)
{
    word = static_cast<int32_t>((static_cast<uint32_t>(word) & static_cast<uint32_t>(keptBits))
                                | static_cast<uint32_t>(bits));
}

// A field's value shifted to the field's lowest bit and kept within the
// field (which stores a signed value such as SGT as two's complement).
constexpr int32_t fieldBits(int32_t field, int32_t value)
{
    const int shift = std::countr_zero(static_cast<uint32_t>(field));
    return static_cast<int32_t>((static_cast<uint32_t>(value) << shift) & static_cast<uint32_t>(field));
}

// The field value of a word: (word and field) >> the field's lowest bit.
constexpr int32_t fieldValue(int32_t word, int32_t field)
{
    const int shift = std::countr_zero(static_cast<uint32_t>(field));
    return static_cast<int32_t>((static_cast<uint32_t>(word) & static_cast<uint32_t>(field)) >> shift);
}

// word := (word and clearMask(field)) or (value shifted into the field).
constexpr void writeField(int32_t &word, int32_t field, int32_t value)
{
    mergeBits(word, clearMask(field), fieldBits(field, value));
}
