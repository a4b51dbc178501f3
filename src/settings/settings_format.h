#pragma once
// The settings file's format: what a write sends to a board (the identification, the
// sense resistor and the six register words) as a plain UTF-8 text file
// that can be kept, compared and opened again.
//
//   # comment lines say in words what the file sets
//   identification=Axis X
//   sense_resistor=0.15
//   chopconf=080180
//   sgcsconf_drive=0D0005
//   drvconf=0E0000
//   drvctrl=000008
//   smarten=0A0000
//   sgcsconf_hold=0D0000
//
// One value per line, key=value with nothing around the "=". Words are
// upper-case hexadecimal of at least six digits, up to 32 bits: a board's
// bits above bit 19, which the chip ignores, are kept. The sense resistor
// is the text a write sends, as a board gave it: a decimal number with a
// point or a comma ("0.15", "0,15", "0", "-1"), whatever the locale. The identification takes
// everything after the "=" as it stands, except that "\\" stands for a
// backslash and "\xHH" for one byte: the writer uses it for bytes that are
// not valid UTF-8, for control characters and for trailing blanks, so any
// byte string comes back unchanged. Lines starting with "#" and blank lines
// are ignored; a line may end in CR LF.

#include "register/sense_resistor.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Bytes as the register layer's text rules take them.
inline std::string_view textView(QByteArrayView bytes)
{
    return {bytes.data(), static_cast<size_t>(bytes.size())};
}

// The motor the settings were tuned for, as its datasheet and its power
// supply give it; a file keeps it beside the words (no board holds it).
struct MotorConstants
{
    double supplyVolts = 0;
    double resistanceOhms = 0;         // one coil
    double inductanceMillihenries = 0; // one coil
    double currentAmperes = 0;         // rated, RMS

    friend bool operator==(const MotorConstants &, const MotorConstants &) = default;
};

struct DriverSettings {
    // As a board sent it (any bytes, not necessarily UTF-8) or as the user
    // typed it, in UTF-8.
    QByteArray identification;
    SenseResistor senseResistor;   // the text a write sends, and its value
    std::array<int32_t, 6> words = {};
    std::optional<MotorConstants> motor;   // when known

    friend bool operator==(const DriverSettings &, const DriverSettings &) = default;
};

// The most bytes a read takes over as the identification: a reply line
// of 4096 bytes after its "ID:".
constexpr int IdentificationMaxBytes = 4093;

// The keys, in the order the writer puts them; the words in image order.
constexpr const char *IdentificationKey = "identification";
constexpr const char *SenseResistorKey = "sense_resistor";
inline constexpr const char *WordKeys[6] = {"chopconf", "sgcsconf_drive", "drvconf",
                                             "drvctrl",  "smarten",        "sgcsconf_hold"};
// The motor's constants: optional, but the four come together.
inline constexpr const char *MotorKeys[4] = {"motor_supply", "motor_resistance", "motor_inductance", "motor_current"};

// Whether two settings are the same on a board: the motor's constants
// aside, which no board holds.
bool sameOnBoard(const DriverSettings &a, const DriverSettings &b);
// What a board holds that differs from what was written to it, a line each
// naming the value by its key: "drvconf: the board holds 0E0010, written
// 0E0000". The sense resistor is compared by its value, which a board may
// write back in a notation of its own, and shown with the regional decimal
// separator. Empty when the board holds it all.
QStringList differencesOnBoard(const DriverSettings &held, const DriverSettings &written);

// The whole file. It reads back as the same settings when they are what a
// file may hold (see parseSettingsText).
QByteArray settingsFileText(const DriverSettings &settings);

// A register word as a file writes it: upper-case hexadecimal, six digits at
// least.
QString wordText(int32_t word);

// UTF-8 bytes as text, a byte order mark at the start kept as the character
// U+FEFF it is (QString::fromUtf8 drops it).
QString utf8Text(QByteArrayView bytes);

// Reads a settings file. A file that is not a valid settings file is refused
// as a whole: no value, and *error (when given) says
// "<fileName>: line <n>: <reason>". `fileName` only names the file in
// messages. Besides its grammar, a file holds only what a write can carry
// to a board: every word of up to 32 bits with its register's address bits
// (a CHOPCONF word may lack bit 19, which the window sets), any sense
// resistor a board may report (SenseResistor::fromText), and an
// identification without CR, LF or NUL, which no command carries.
std::optional<DriverSettings> parseSettingsText(const QByteArray &text, const QString &fileName,
                                                QString *error = nullptr);
// What the settings set, in words: the lines that the file's comments hold
// (without their "# "). Currents are computed with the sense resistor the
// settings hold, and written with a point; a sense resistor that gives no
// current says so in their place (noCurrentText).
QStringList describeSettings(const DriverSettings &settings);

// The identification as the file writes it, and back. Unescaping fails on a
// backslash followed by anything but "\" or "x" and two hexadecimal digits.
QString escapeIdentification(const QByteArray &identification);
// A CR, LF or NUL byte by name: "a line feed (byte 0A)".
QString lineByteName(char c);
// The shortest decimal that reads back as the same double, in plain
// notation with a point: 0.075, 0.1, 0.15.
QString senseResistorText(double ohms);
// What the current displays and texts say in place of amperes for a sense
// resistor that gives no current (SenseResistor::givesCurrent):
// "no current: sense resistor 0 ohm".
QString noCurrentText(const SenseResistor &senseResistor);
std::optional<QByteArray> unescapeIdentification(const QByteArray &text);
