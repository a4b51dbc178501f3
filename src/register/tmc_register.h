#pragma once
// The register image of the TMC262: six 20-bit datagrams, each with its
// address in bits 19..17, and the named constants of every field.
//
//   B_<field>    the field's bits in place
//   M_<field>    the field's clear mask, 0xFFFFFF and not B_<field>
//   M_<register> the register's address bits (no clear mask)

#include <bit>
#include <cstdint>

constexpr int DATA_PAKETS = 6;   // register words in a transfer

// The image of the six words is the settings model's (index 0..5: CHOPCONF,
// SGCSCONF with the drive scale, DRVCONF, DRVCTRL, SMARTEN, SGCSCONF with
// the hold scale), the staged words of a read the link's.

// Register addresses.
constexpr int32_t M_CHOPCONF = 0x80000;
constexpr int32_t M_SGCSCONF = 0xC0000;
constexpr int32_t M_DRVCONF  = 0xE0000;
constexpr int32_t M_DRVCTRL  = 0x0;
constexpr int32_t M_SMARTEN  = 0xA0000;
constexpr int32_t M_CURHOLD  = 0xC0000;

constexpr int32_t ClearMask(int32_t bits) { return 0xFFFFFF & ~bits; }

// Word 0, CHOPCONF.
constexpr int32_t B_TBL    = 0x18000, M_TBL    = ClearMask(B_TBL);
constexpr int32_t B_CHM    = 0x4000,  M_CHM    = ClearMask(B_CHM);
constexpr int32_t B_RNDTF  = 0x2000,  M_RNDTF  = ClearMask(B_RNDTF);
constexpr int32_t B_HDEC   = 0x1800,  M_HDEC   = ClearMask(B_HDEC);
constexpr int32_t B_FDMODE = 0x1000,  M_FDMODE = ClearMask(B_FDMODE);
constexpr int32_t B_HDEC0  = 0x800,   M_HDEC0  = ClearMask(B_HDEC0);
constexpr int32_t B_HEND   = 0x780,   M_HEND   = ClearMask(B_HEND);
constexpr int32_t B_HSTRT  = 0x70,    M_HSTRT  = ClearMask(B_HSTRT);
constexpr int32_t B_TOFF   = 0xF,     M_TOFF   = ClearMask(B_TOFF);

// Words 1 and 5, SGCSCONF.
constexpr int32_t B_SFILT = 0x10000, M_SFILT = ClearMask(B_SFILT);
constexpr int32_t B_SGT   = 0x7F00,  M_SGT   = ClearMask(B_SGT);
constexpr int32_t B_CS    = 0x1F,    M_CS    = ClearMask(B_CS);

// Word 2, DRVCONF.
constexpr int32_t B_SLPH   = 0xC000, M_SLPH   = ClearMask(B_SLPH);
constexpr int32_t B_SLPL   = 0x3000, M_SLPL   = ClearMask(B_SLPL);
constexpr int32_t B_DISS2G = 0x400,  M_DISS2G = ClearMask(B_DISS2G);
constexpr int32_t B_TS2G   = 0x300,  M_TS2G   = ClearMask(B_TS2G);
constexpr int32_t B_VSENSE = 0x40,   M_VSENSE = ClearMask(B_VSENSE);

// Word 3, DRVCTRL.
constexpr int32_t B_INTPOL = 0x200, M_INTPOL = ClearMask(B_INTPOL);
constexpr int32_t B_DEDGE  = 0x100, M_DEDGE  = ClearMask(B_DEDGE);
constexpr int32_t B_MRES   = 0xF,   M_MRES   = ClearMask(B_MRES);

// Word 4, SMARTEN (no control edits it; it travels unchanged).
constexpr int32_t B_SEIMIN = 0x8000, M_SEIMIN = ClearMask(B_SEIMIN);
constexpr int32_t B_SEDN   = 0x6000, M_SEDN   = ClearMask(B_SEDN);
constexpr int32_t B_SEMAX  = 0xF00,  M_SEMAX  = ClearMask(B_SEMAX);
constexpr int32_t B_SEUP   = 0x60,   M_SEUP   = ClearMask(B_SEUP);
constexpr int32_t B_SEMIN  = 0xF,    M_SEMIN  = ClearMask(B_SEMIN);

// Bits a chopper mode switch exchanges (CHM, HDEC, HEND, HSTRT) and their
// clear mask; the fast decay time (bits 11 and 6..4) and its clear mask;
// INTPOL and MRES cleared together.
constexpr int32_t B_MODE_FIELDS = B_CHM | B_HDEC | B_HEND | B_HSTRT;   // 0x5FF0
constexpr int32_t M_MODE_FIELDS = M_CHM & M_HDEC & M_HEND & M_HSTRT;   // 0xFFA00F
constexpr int32_t B_FAST_DECAY  = B_HSTRT | B_HDEC0;                   // 0x870
constexpr int32_t M_FAST_DECAY  = M_HSTRT & M_HDEC0;                   // 0xFFF78F
constexpr int32_t M_MRES_INTPOL = M_MRES & M_INTPOL;                   // 0xFFFDF0

static_assert(M_HEND == 0xFFF87F && M_TOFF == 0xFFFFF0 && M_MRES == 0xFFFFF0 && M_SEMIN == 0xFFFFF0);
static_assert(B_MODE_FIELDS == 0x5FF0 && M_MODE_FIELDS == 0xFFA00F);
static_assert(M_FAST_DECAY == 0xFFF78F && M_MRES_INTPOL == 0xFFFDF0);

// The one write every edit of the image goes through:
//   word := (word and clearMask) or bits
// The 24-bit clear masks also clear bits 31..24.
constexpr void MergeBits(int32_t &word, int32_t clearMask, int32_t bits)
{
    word = static_cast<int32_t>((static_cast<uint32_t>(word) & static_cast<uint32_t>(clearMask))
                                | static_cast<uint32_t>(bits));
}

// A field's value shifted to the field's lowest bit and kept within the
// field (which stores a signed value such as SGT as two's complement).
constexpr int32_t FieldBits(int32_t field, int32_t value)
{
    const int shift = std::countr_zero(static_cast<uint32_t>(field));
    return static_cast<int32_t>((static_cast<uint32_t>(value) << shift) & static_cast<uint32_t>(field));
}

// The field value of a word: (word and field) >> the field's lowest bit.
constexpr int32_t FieldValue(int32_t word, int32_t field)
{
    const int shift = std::countr_zero(static_cast<uint32_t>(field));
    return static_cast<int32_t>((static_cast<uint32_t>(word) & static_cast<uint32_t>(field)) >> shift);
}

// word := (word and M_field) or (value shifted into the field).
constexpr void WriteField(int32_t &word, int32_t field, int32_t value)
{
    MergeBits(word, ClearMask(field), FieldBits(field, value));
}
