// Settings files: what goes in comes back byte for byte, the start-up image
// as a file, the files that are refused (with the line that is wrong), saves
// that fail without harm, and the sense resistor as the window's box holds it.

#include "register/tmc_fields.h"
#include "support/files.h"
#include "support/wait_until.h"
#include "settings/regional.h"
#include "settings/settings_file.h"
#include "ui/widgets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <QProcess>
#include <QScopeGuard>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Puts driver settings through the text writer and parser and through the save and read functions,
// and compares the results with texts, messages and files spelled out in the tests. Most tests
// build their input from one start-up image or from one short valid file, change a single thing,
// and check either the values that come back or the start of the refusal message. File tests work
// in temporary directories and look at the disk again after a refused save. The default locale and
// the before-open hook are process-wide, so the tests that change them also reset them. The
// metatype declaration lets whole settings be a column of a data table.
Q_DECLARE_METATYPE(DriverSettings)

namespace {

using Words = std::array<int32_t, 6>;
constexpr Words StartupWords = {0x080180, 0x0D0005, 0x0E0000, 0x000008, 0x0A0000, 0x0D0000};

// Takes the size from the caller instead of looking for a terminating NUL, so the count must match
// the literal: "d\te\x7f" is 4 bytes, a letter, a tab, a letter and DEL.
QByteArray bytes(const char *text, qsizetype size)
{
    return QByteArray(text, size);
}

// A file that cannot be opened gives a marker text instead of an empty array, so a comparison
// cannot mistake a missing file for an empty one.
QByteArray readAll(const QString &path)
{
    // The file is opened without text mode, so line ends are compared as the bytes on the disk.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A valid file's lines, for the refused files to spoil one by one.
QList<QByteArray> validLines()
{
    return {"# axis x",      "identification=Achse X", "sense_resistor=0.075", "chopconf=080180",
            "sgcsconf_drive=0D0005", "drvconf=0E0000", "drvctrl=000008", "smarten=0A0000",
            "sgcsconf_hold=0D0000"};
}

QByteArray joined(const QList<QByteArray> &lines)
{
    return lines.join('\n') + '\n';
}

// The comment lines of a file without their "# " ("#" alone gives an empty
// line), after the file's fixed head.
QStringList commentLines(const QByteArray &file)
{
    // Lines are picked by their first character, so a value that contains # stays out:
    // "identification=#1=a==b #" starts with a letter. For a bare "#", mid(2) starts past the end
    // and gives an empty string, which stands for the separator line.
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file).split(u'\n'))
        if (line.startsWith(u'#'))
            lines << line.mid(2);
    // The head is four comment lines: the title, two lines of explanation and a bare "#". A head
    // of another length needs another number here, or every comparison with describeSettings() is
    // shifted.
    return lines.mid(4);
}

}  // namespace

class SettingsFileTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<DriverSettings>("settings");
        QTest::addColumn<QByteArray>("identificationLine");

        auto row = [](const char *name, QByteArray identification, const QByteArray &line, double ohms = 0.075,
                      std::array<int32_t, 6> words = StartupWords) {
            QTest::newRow(name) << DriverSettings{identification, SenseResistor::fromOhms(ohms, '.'), words} << line;
        };
        row("start-up text", StartupIdentification.toUtf8(), "identification=" + StartupIdentification.toUtf8());
        row("empty", "", "identification=", 0.1);
        row("blanks inside and around", "  Achse  X  ", "identification=  Achse  X\\x20\\x20", 0.15);
        row("only blanks", "   ", "identification=\\x20\\x20\\x20");
        row("= and #", "#1=a==b #", "identification=#1=a==b #");
        row("backslash that looks like escapes", "C:\\x41\\\\n\\", "identification=C:\\\\x41\\\\\\\\n\\\\");
        row("non-ASCII", "Achse ä µ 軸 🙂", "identification=Achse ä µ 軸 🙂");
        row("not UTF-8", "Achse \xe4 \xff\xfe", "identification=Achse \\xE4 \\xFF\\xFE");
        row("cut UTF-8 sequence at the end", "Gr\xc3\xb6\xc3", "identification=Gr\xc3\xb6\\xC3");
        row("overlong and surrogate sequences", "\xc0\xaf \xed\xa0\x80", "identification=\\xC0\\xAF \\xED\\xA0\\x80");
        row("tab, DEL", bytes("d\te\x7f", 4), "identification=d\\x09e\\x7F");
        row("C1 control", "x\xc2\x85y", "identification=x\\xC2\\x85y");
        row("a byte order mark first", "\xEF\xBB\xBF" "Achse", "identification=\xEF\xBB\xBF" "Achse");
        row("50 bytes, the most a read takes", QByteArray(25, 'a') + QByteArray(25, '\xff'),
            "identification=aaaaaaaaaaaaaaaaaaaaaaaaa"
            "\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF"
            "\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF");
        row("the limits of the sense resistor", "w", "identification=w", 0.01,
            {0x080000, 0x0DFFFF, 0x0FFFFF, 0x01FFFF, 0x0BFFFF, 0x0C0000});
        row("sense resistor of four decimals", "r", "identification=r", 0.0755);
        row("sense resistor at the upper limit", "r", "identification=r", 0.15);
    }

    // Written, read back from the text and from a saved file: the same
    // settings; the file is UTF-8 with no control byte but the line ends.
    void roundTrip()
    {
        QFETCH(DriverSettings, settings);
        QFETCH(QByteArray, identificationLine);

        const QByteArray text = settingsFileText(settings);
        // Decoding puts a replacement character where a sequence is invalid, so the bytes come
        // back equal just when there was nothing to replace.
        QCOMPARE(QString::fromUtf8(text).toUtf8(), text);   // valid UTF-8
        // Plain char may be signed, and then the bytes of non-ASCII characters are negative;
        // without the cast they would count as control bytes.
        for (char c : text)
            QVERIFY2(static_cast<unsigned char>(c) >= 0x20 || c == '\n', text.constData());
        const QList<QByteArray> lines = text.split('\n');
        QVERIFY2(lines.contains(identificationLine), text.constData());
        // This holds for comments as well as values, and it is why the trailing blanks of an
        // identification have to be written as escapes.
        for (const QByteArray &line : lines)
            QVERIFY2(!line.endsWith(' '), line.constData());

        QString error;
        // The fields are compared one by one here, so a failure names the field and shows both
        // values; the read from disk further down compares the settings as a whole.
        const std::optional<DriverSettings> parsed = parseSettingsText(text, QStringLiteral("t"), &error);
        QVERIFY2(parsed, qPrintable(error));
        QCOMPARE(parsed->identification, settings.identification);
        QCOMPARE(parsed->senseResistor, settings.senseResistor);
        QCOMPARE(parsed->words, settings.words);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("axis.tmc262"));
        QVERIFY2(saveSettingsFile(path, settings, &error), qPrintable(error));
        // The saved file must be the writer's text byte for byte, so the checks on the text above
        // hold for the file too.
        QCOMPARE(readAll(path), text);
        const std::optional<DriverSettings> read = readSettingsFile(path, &error);
        QVERIFY2(read, qPrintable(error));
        QVERIFY(*read == settings);
    }

    // The words as the board sends them, the sense resistor with a point.
    void wordAndNumberTexts()
    {
        const DriverSettings settings{"x", SenseResistor::fromOhms(0.1, '.'), {0x8, int32_t(0xFFFFFFFF), 0x0, 0x1000000, 0xABCDE, 0x0}};
        const QList<QByteArray> lines = settingsFileText(settings).split('\n');
        for (const char *line : {"chopconf=000008", "sgcsconf_drive=FFFFFFFF", "drvconf=000000",
                                 "drvctrl=1000000", "smarten=0ABCDE", "sense_resistor=0.1"})
            QVERIFY2(lines.contains(line), line);
    }

    // What a board may hold reads back from its file exactly: the sense
    // resistor's text as the board sent it, every bit of the words (those
    // above bit 19, which the chip ignores, said so in the comment).
    void whatABoardHoldsReadsBack_data()
    {
        QTest::addColumn<QByteArray>("resistor");
        QTest::addColumn<Words>("words");
        QTest::addColumn<QStringList>("comments");   // lines the comments hold
        const Words high = {int32_t(0xFF080180u), 0x4D2DA7, 0x0E0000, 0x100008, 0x0A0000, 0xFC547E};
        const QString ignored = QStringLiteral("  bits above bit 19: %1, which the chip ignores; kept as the board gave them");
        QTest::newRow("a comma") << QByteArray("0,15") << StartupWords << QStringList{"sense resistor: 0,15 ohm"};
        QTest::newRow("above the box") << QByteArray("1000.5") << StartupWords
                                       << QStringList{"sense resistor: 1000.5 ohm (the window holds 0.15)"};
        QTest::newRow("18 digits") << QByteArray("0.123456789012345678") << StartupWords
                                   << QStringList{"sense resistor: 0.123456789012345678 ohm (the window holds 0.123)"};
        QTest::newRow("0, bits above bit 19")
            << QByteArray("0") << high
            << QStringList{ignored.arg("FF000000"), ignored.arg("400000"), ignored.arg("100000"), ignored.arg("F00000"),
                           "  CS     7   drive current scale: 7 = no current: sense resistor 0 ohm"};
        QTest::newRow("negative") << QByteArray("-1") << StartupWords
                                  << QStringList{"  CS     0   hold current scale: 0 = no current: sense resistor -1 ohm"};
        // Any decimal form a board writes, kept as it wrote it.
        QTest::newRow("an exponent") << QByteArray("1e-1") << StartupWords
                                     << QStringList{"sense resistor: 1e-1 ohm",
                                                    "  CS     5   drive current scale: 5 = 0.545 A peak, 0.385 A RMS"};
        QTest::newRow("a sign, a comma and an exponent")
            << QByteArray("+7,5E-02") << StartupWords << QStringList{"sense resistor: +7,5E-02 ohm"};
        QTest::newRow("a point at the start") << QByteArray(".15") << StartupWords
                                            << QStringList{"sense resistor: .15 ohm"};
        QTest::newRow("a point at the end") << QByteArray("15.") << StartupWords
                                            << QStringList{"sense resistor: 15. ohm (the window holds 0.15)"};
        // In SPI mode DRVCTRL holds the coil currents, bit 17 among them;
        // in step mode bit 17 is a bit no field covers.
        const Words spiMode = {0x080180, 0x0D0005, 0x0E0080, 0x02A508, 0x0A0000, 0x0D0000};
        QTest::newRow("SPI mode") << QByteArray("0.075") << spiMode
                                  << QStringList{"word 3, DRVCTRL, coil currents (SPI mode): 02A508",
                                                 "  PHA    1   coil A polarity: current from OA2 to OA1",
                                                 "  CA     82  coil A current: 82 of 255",
                                                 "  PHB    1   coil B polarity: current from OB2 to OB1",
                                                 "  CB     8   coil B current: 8 of 255"};
        Words stepMode = spiMode;
        stepMode[2] = 0x0E0000;
        QTest::newRow("bit 17 in step mode") << QByteArray("0.075") << stepMode
                                             << QStringList{"  MRES   8   microstep resolution: full step",
                                                            "  bits outside the fields: 02A400"};
    }

    void whatABoardHoldsReadsBack()
    {
        QFETCH(QByteArray, resistor);
        QFETCH(Words, words);
        QFETCH(QStringList, comments);
        const DriverSettings settings{"x", *SenseResistor::fromText(resistor.toStdString()), words};
        const QByteArray text = settingsFileText(settings);
        QVERIFY2(text.split('\n').contains("sense_resistor=" + resistor), text.constData());
        const QStringList described = describeSettings(settings);
        for (const QString &line : comments)
            QVERIFY2(described.contains(line), qPrintable(line + QStringLiteral("\nnot in\n") + described.join(u'\n')));
        QString error;
        const std::optional<DriverSettings> parsed = parseSettingsText(text, QStringLiteral("t"), &error);
        QVERIFY2(parsed, qPrintable(error));
        QCOMPARE(parsed->senseResistor.text(), resistor.toStdString());
        QVERIFY(*parsed == settings);
    }

    // What a verify names: each value the board holds otherwise, by its
    // key, in the file's notation; the motor, which no board holds, aside.
    void differencesOnBoard_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("resistor");
        QTest::addColumn<int>("word");    // index changed, -1 none
        QTest::addColumn<QStringList>("named");
        QTest::newRow("the same") << QByteArray("Axis X") << QByteArray("0.075") << -1 << QStringList{};
        QTest::newRow("a word") << QByteArray("Axis X") << QByteArray("0.075") << 2
                                << QStringList{"drvconf: the board holds 0E0010, written 0E0000"};
        QTest::newRow("all three kinds")
            << QByteArray("Axis\xff") << QByteArray("0.1") << 5
            << QStringList{"identification: the board holds \"Axis\\xFF\", written \"Axis X\"",
                           "sense_resistor: the board holds 0.1, written 0.075",
                           "sgcsconf_hold: the board holds 0D0015, written 0D0005"};
    }

    void differencesOnBoard()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, resistor);
        QFETCH(int, word);
        const DriverSettings written{"Axis X", *SenseResistor::fromText("0.075"), {0x081FF4, 0x0D0005, 0x0E0000, 0x000008, 0x0A0000, 0x0D0005},
                                     MotorConstants{24, 1.4, 3, 1.2}};
        DriverSettings held{id, *SenseResistor::fromText(resistor.toStdString()), written.words, std::nullopt};
        if (word >= 0)
            held.words[size_t(word)] ^= 0x10;
        QTEST(::differencesOnBoard(held, written), "named");
        QCOMPARE(sameOnBoard(held, written), ::differencesOnBoard(held, written).isEmpty());
    }

    // Run also under a German locale (see CMakeLists.txt): the file keeps
    // its points, and a file with points reads back.
    void commaLocale()
    {
        readRegionalSettings();
        if (qEnvironmentVariable("EXPECT_DECIMAL_SEPARATOR") == QStringLiteral(","))
            QCOMPARE(decimalSeparator(), QStringLiteral(","));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

        const DriverSettings settings{StartupIdentification.toUtf8(), SenseResistor::fromOhms(0.075, '.'), StartupWords};
        const QByteArray text = settingsFileText(settings);
        QLocale::setDefault(QLocale::c());
        QVERIFY2(text.contains("\nsense_resistor=0.075\n"), text.constData());
        QVERIFY2(text.contains("drive current scale: 5 = 0.726 A peak, 0.513 A RMS"), text.constData());
        QVERIFY2(text.contains("hold current scale: 0 = 0.121 A peak, 0.085 A RMS"), text.constData());
        QVERIFY(!QString::fromUtf8(text).contains(QRegularExpression(QStringLiteral("[0-9],[0-9]"))));
        const std::optional<DriverSettings> parsed = parseSettingsText(text, QStringLiteral("t"));
        QVERIFY(parsed && *parsed == settings);
    }

    // The start-up image with the window's start-up identification, as a file.
    void startupImageFile()
    {
        const DriverSettings settings{StartupIdentification.toUtf8(), SenseResistor::fromOhms(0.15, '.'), StartupWords};
        const QByteArray expected =
            "# TMC262 driver settings\n"
            "# One value per line. In the identification \\\\ stands for a backslash and\n"
            "# \\xHH for a byte. Lines starting with # are ignored when the file is read.\n"
            "#\n"
            "# identification: \"" + StartupIdentification.toUtf8() + "\"\n"
            "identification=" + StartupIdentification.toUtf8() + "\n"
            "# sense resistor: 0.15 ohm\n"
            "sense_resistor=0.15\n"
            "#\n"
            "# word 0, CHOPCONF, chopper configuration: 080180\n"
            "#   CHM    0   chopper mode: spreadCycle\n"
            "#   TBL    0   blank time: 16 clocks\n"
            "#   TOFF   0   off time: 0 (driver disabled, all bridges off)\n"
            "#   RNDTF  0   off time variation: fixed\n"
            "#   HSTRT  0   hysteresis start: 1\n"
            "#   HEND   3   hysteresis end: 0\n"
            "#   HDEC   0   hysteresis decrement period: 16 clocks\n"
            "chopconf=080180\n"
            "#\n"
            "# word 1, SGCSCONF, stallGuard and drive current scale: 0D0005\n"
            "#   SFILT  1   stallGuard filter: on\n"
            "#   SGT    0   stallGuard threshold: 0\n"
            "#   CS     5   drive current scale: 5 = 0.363 A peak, 0.256 A RMS\n"
            "sgcsconf_drive=0D0005\n"
            "#\n"
            "# word 2, DRVCONF, driver configuration: 0E0000\n"
            "#   TST    0   test mode: off\n"
            "#   SLPH   0   high-side slope: minimum\n"
            "#   SLPL   0   low-side slope: minimum\n"
            "#   DISS2G 0   short-to-ground protection: on\n"
            "#   TS2G   0   short-to-ground detection delay: 3.2 µs\n"
            "#   SDOFF  0   step interface: step and direction\n"
            "#   VSENSE 0   sense voltage range: 310 mV (the currents are reckoned with 290.7 mV, and at 165 mV with "
            "155.2 mV)\n"
            "#   RDSEL  0   read-out: microstep position\n"
            "drvconf=0E0000\n"
            "#\n"
            "# word 3, DRVCTRL, step resolution and interpolation: 000008\n"
            "#   INTPOL 0   step interpolation to 256 microsteps: off\n"
            "#   DEDGE  0   step pulse edges: rising edge only\n"
            "#   MRES   8   microstep resolution: full step\n"
            "drvctrl=000008\n"
            "#\n"
            "# word 4, SMARTEN, coolStep current control: 0A0000\n"
            "#   SEIMIN 0   coolStep minimum current: 1/2 of the current scale\n"
            "#   SEDN   0   coolStep current decrement: 1 per 32 stallGuard readings\n"
            "#   SEMAX  0   coolStep upper threshold, SEMAX + 1 above SEMIN (x 32): 0\n"
            "#   SEUP   0   coolStep current increment: 1 step\n"
            "#   SEMIN  0   coolStep lower threshold: 0 (coolStep off)\n"
            "smarten=0A0000\n"
            "#\n"
            "# word 5, SGCSCONF, stallGuard and hold current scale: 0D0000\n"
            "#   SFILT  1   stallGuard filter: on\n"
            "#   SGT    0   stallGuard threshold: 0\n"
            "#   CS     0   hold current scale: 0 = 0.060 A peak, 0.042 A RMS\n"
            "sgcsconf_hold=0D0000\n";
        const QByteArray text = settingsFileText(settings);
        QCOMPARE(QString::fromUtf8(text), QString::fromUtf8(expected));
        QCOMPARE(describeSettings(settings), commentLines(text));
    }

    void description_data()
    {
        QTest::addColumn<DriverSettings>("settings");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        // Constant off time: fast decay time 9 (HSTRT 1 and bit 11), sine
        // wave offset -2 (HEND 1), comparator off; no spreadCycle row.
        QTest::newRow("constant off time")
            << DriverSettings{"x", SenseResistor::fromOhms(0.075, '.'), {0x08F895, 0x0D7F05, 0x0E0000, 0x000008, 0x0A0000, 0x0D7F03}}
            << QStringList{"  CHM    1   chopper mode: constant off time", "  TFD    9   fast decay time: 9 x 32 clocks",
                           "  HEND   1   sine wave offset: -2",
                           "  FDMODE 1   current comparator: off, the fast decay ends by time only",
                           "  TOFF   5   off time: 5", "  TBL    1   blank time: 24 clocks",
                           "  SGT    -1  stallGuard threshold: -1"}
            << QStringList{"HSTRT", "HDEC", "hysteresis"};
        // The words' fields in the other direction (the step interface on,
        // so that DRVCTRL holds its step fields), a sense resistor the box
        // clamps (the currents are those of the 0.2 ohm given), a hold scale
        // the window would lower, stray bits.
        QTest::newRow("edges")
            << DriverSettings{"x", SenseResistor::fromOhms(0.2, '.'), {0x000180, 0x0C4010, 0x0EF740, 0x000304, 0x0AEF6F, int32_t(0xFF0D001F)}}
            << QStringList{"sense resistor: 0.2 ohm (the window holds 0.15)",
                           "  HEND   3   hysteresis end: 0",
                           "  address bits 000000, where CHOPCONF has 080000",
                           "  SGT    -64 stallGuard threshold: -64",
                           "  CS     16  drive current scale: 16 = 0.412 A peak, 0.291 A RMS",
                           "  CS     31  hold current scale: 31 = 0.775 A peak, 0.548 A RMS"
                           " (above the drive scale; the window shows 16 in its place and writes 31 back unless a "
                           "current scale is changed)",
                           "  bits above bit 19: FF000000, which the chip ignores; kept as the board gave them", "  VSENSE 1   sense voltage range: 165 mV (the currents are reckoned with 155.2 mV, and at 310 mV with 290.7 mV)",
                           "  SLPH   3   high-side slope: maximum", "  DISS2G 1   short-to-ground protection: off",
                           "  TS2G   3   short-to-ground detection delay: 0.8 µs",
                           "  INTPOL 1   step interpolation to 256 microsteps: on",
                           "  DEDGE  1   step pulse edges: both edges", "  MRES   4   microstep resolution: 16 microsteps",
                           "  SEIMIN 1   coolStep minimum current: 1/4 of the current scale",
                           "  SEMIN  15  coolStep lower threshold: 15 x 32"}
            << QStringList{"the window holds 0.2"};
        QTest::newRow("no resolution, bits no field covers")
            << DriverSettings{"x", SenseResistor::fromOhms(0.1, '.'), {0x080180, 0x0D80E0, 0x0E0808, 0x0FFC09, 0x0A1090, 0x0D0000}}
            << QStringList{"  MRES   9   microstep resolution: no resolution",
                           "word 1, SGCSCONF, stallGuard and drive current scale: 0D80E0",
                           "  bits outside the fields: 0080E0", "  bits outside the fields: 000808",
                           "  address bits 0C0000, where DRVCTRL has 000000", "  bits outside the fields: 03FC00", "  bits outside the fields: 001090"}
            << QStringList{"window holds"};
    }

    // The decoded fields read as the window would show them, and the file's
    // comments hold the same lines.
    void description()
    {
        QFETCH(DriverSettings, settings);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        // Present lines are looked up in the list, absent texts in the joined string, which also
        // serves as the listing in a failure message.
        const QStringList lines = describeSettings(settings);
        const QString all = lines.join(u'\n');
        for (const QString &line : present)
            QVERIFY2(lines.contains(line), qPrintable(QStringLiteral("%1\nnot in\n%2").arg(line, all)));
        for (const QString &text : absent)
            QVERIFY2(!all.contains(text), qPrintable(text));
        QCOMPARE(commentLines(settingsFileText(settings)), lines);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");

        auto replaced = [](int index, const QByteArray &line) {
            QList<QByteArray> lines = validLines();
            lines[index] = line;
            return joined(lines);
        };
        auto inserted = [](int index, const QByteArray &line) {
            QList<QByteArray> lines = validLines();
            lines.insert(index, line);
            return joined(lines);
        };
        QList<QByteArray> withoutHold = validLines();
        withoutHold.removeLast();
        QList<QByteArray> withoutIdentification = validLines();
        withoutIdentification.removeAt(1);

        QTest::newRow("missing word") << joined(withoutHold) << "line 8: the file ends without sgcsconf_hold";
        QTest::newRow("missing identification")
            << joined(withoutIdentification) << "line 8: the file ends without identification";
        QTest::newRow("empty file") << QByteArray() << "line 1: the file ends without identification";
        QTest::newRow("repeated word") << inserted(9, "chopconf=080181")
                                       << "line 10: chopconf again (first on line 4)";
        QTest::newRow("repeated identification")
            << inserted(2, "identification=Y") << "line 3: identification again (first on line 2)";
        QTest::newRow("word not hexadecimal")
            << replaced(3, "chopconf=08018G")
            << "line 4: chopconf: \"08018G\" is an invalid integer (hexadecimal digits, at most 32 bits)";
        QTest::newRow("word with prefix") << replaced(5, "drvconf=0x0E0000")
                                          << "line 6: drvconf: \"0x0E0000\" is an invalid integer";
        QTest::newRow("word with sign") << replaced(5, "drvconf=-E0000") << "line 6: drvconf: \"-E0000\"";
        QTest::newRow("word over 32 bits") << replaced(6, "drvctrl=100000000") << "line 7: drvctrl: \"100000000\"";
        QTest::newRow("word with a blank inside") << replaced(7, "smarten=0A 0000") << "line 8: smarten: \"0A 0000\"";
        QTest::newRow("empty word") << replaced(8, "sgcsconf_hold=") << "line 9: sgcsconf_hold: \"\" is an invalid";
        QTest::newRow("sense resistor with a comma and a point")
            << replaced(2, "sense_resistor=0,0.75")
            << "line 3: sense_resistor: \"0,0.75\" is not a decimal number with a point or a comma";
        QTest::newRow("sense resistor with an exponent of no digits")
            << replaced(2, "sense_resistor=7.5e-") << "line 3: sense_resistor: \"7.5e-\"";
        QTest::newRow("sense resistor of no number") << replaced(2, "sense_resistor=inf")
                                                     << "line 3: sense_resistor: \"inf\"";
        QTest::newRow("sense resistor empty") << replaced(2, "sense_resistor=") << "line 3: sense_resistor: \"\"";
        QTest::newRow("sense resistor too large to hold")
            << replaced(2, "sense_resistor=" + QByteArray(400, '9')) << "line 3: sense_resistor: \"999";
        QTest::newRow("identification of 4094 bytes")
            << replaced(1, "identification=" + QByteArray(4092, 'a') + "\\x41\\\\")
            << "line 2: identification: 4094 bytes, a read takes at most 4093";
        QTest::newRow("unknown escape") << replaced(1, "identification=a\\n")
                                        << "line 2: identification: a backslash must be followed by \\ or xHH";
        QTest::newRow("short escape") << replaced(1, "identification=a\\x4") << "line 2: identification: a backslash";
        QTest::newRow("escape not hexadecimal")
            << replaced(1, "identification=\\xG1") << "line 2: identification: a backslash";
        QTest::newRow("lone backslash at the end")
            << replaced(1, "identification=a\\") << "line 2: identification: a backslash";
        QTest::newRow("unknown key") << inserted(4, "chopconf2=080180") << "line 5: unknown key \"chopconf2\"";
        QTest::newRow("key in other case") << replaced(3, "CHOPCONF=080180") << "line 4: unknown key \"CHOPCONF\"";
        QTest::newRow("no key") << inserted(9, "=080180") << "line 10: unknown key \"\"";
        QTest::newRow("no =") << replaced(3, "chopconf 080180")
                              << "line 4: neither a comment, a blank line nor key=value";
        QTest::newRow("invalid UTF-8 in a comment") << replaced(0, "# Achse \xe4") << "line 1: not valid UTF-8";
        QTest::newRow("invalid UTF-8 in a value")
            << replaced(1, "identification=Achse \xff") << "line 2: not valid UTF-8";
        QTest::newRow("invalid UTF-8 after the last key")
            << joined(validLines()) + "# \xc3" << "line 10: not valid UTF-8";
        QTest::newRow("invalid UTF-8 at the start of a line")
            << replaced(0, "\xff# comment") << "line 1: not valid UTF-8";
        // A file holds only what its register can hold.
        QTest::newRow("word of 32 bits, another register's address")
            << replaced(3, "chopconf=FFFFFFFF")
            << "line 4: chopconf: address bits 0E0000, where CHOPCONF has 080000";
        QTest::newRow("word of 33 bits") << replaced(3, "chopconf=100080180")
                                         << "line 4: chopconf: \"100080180\" is an invalid integer";
        QTest::newRow("address of another register")
            << replaced(3, "chopconf=0E9340")
            << "line 4: chopconf: address bits 0E0000, where CHOPCONF has 080000; the chip would take 0E9340 as "
               "another register";
        QTest::newRow("no address bits") << replaced(7, "smarten=000000")
                                         << "line 8: smarten: address bits 000000, where SMARTEN has 0A0000";
        // DRVCTRL's address is bits 19 and 18; its bit 17 is data.
        QTest::newRow("address bits in DRVCTRL") << replaced(6, "drvctrl=040008")
                                                 << "line 7: drvctrl: address bits 040000, where DRVCTRL has 000000";
        QTest::newRow("hold word of another address")
            << replaced(8, "sgcsconf_hold=0E0000") << "line 9: sgcsconf_hold: address bits 0E0000";
        // A file holds what a board may hold; the window shows it as its box holds it.
        // No command to the board carries a CR, LF or NUL.
        QTest::newRow("identification with a CR") << replaced(1, "identification=a\\x0Db")
                                                  << "line 2: identification: a carriage return (byte 0D), which a "
                                                     "command line to the board cannot carry";
        QTest::newRow("identification with a LF") << replaced(1, "identification=a\\x0Ab")
                                                  << "line 2: identification: a line feed (byte 0A)";
        QTest::newRow("identification with a NUL") << replaced(1, "identification=a\\x00b")
                                                   << "line 2: identification: a NUL (byte 00)";
        // What a file quotes is safe to show: control characters escaped,
        // long texts cut.
        QTest::newRow("unknown key with an escape sequence")
            << inserted(4, "\x1b[31mred\x07=1") << "line 5: unknown key \"\\x1B[31mred\\x07\"";
        QTest::newRow("long unknown key") << inserted(4, QByteArray(1 << 20, 'k') + "=1")
                                          << "line 5: unknown key \"" + QString(40, u'k') + "\u2026\"";
        QTest::newRow("long word")
            << replaced(3, "chopconf=" + QByteArray(1 << 20, 'Z'))
            << "line 4: chopconf: \"" + QString(40, u'Z') + "\u2026\" is an invalid integer";
    }

    // Refused as a whole, with the file and the line in the message.
    void refused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);

        QString error;
        // The name given to the parser serves as the message's prefix; no file of that name is
        // opened.
        QVERIFY(!parseSettingsText(text, QStringLiteral("axis-x.tmc262"), &error));
        const QString expected = QStringLiteral("axis-x.tmc262: ") + message;
        QVERIFY2(error.startsWith(expected), qPrintable(error + QStringLiteral("\nexpected: ") + expected));
    }

    // What a hand-edited or converted file may hold besides what the writer
    // writes.
    void accepted()
    {
        const DriverSettings expected{"Achse X", SenseResistor::fromOhms(0.075, '.'), StartupWords};
        struct Case {
            const char *name;
            QByteArray text;
        };
        const Case cases[] = {
            {"as written", joined(validLines())},
            {"no line end at the end", validLines().join('\n')},
            {"CR LF line ends", validLines().join("\r\n") + "\r\n"},
            {"byte order mark", "\xEF\xBB\xBF" + joined(validLines())},
            {"other order, comments and blank lines between",
             "\n  # x\n\t\nsgcsconf_hold=0D0000\ndrvctrl=8\n#\nsmarten=a0000\nchopconf= 00080180 \n"
             "  sgcsconf_drive\t=0d0005\ndrvconf=E0000\nsense_resistor= 0.075 \nidentification=Achse X\n"},
            {"escapes where none are needed", "identification=\\x41chse\\x20X\n" + joined(validLines().mid(2))},
        };
        for (const Case &c : cases) {
            QString error;
            const std::optional<DriverSettings> parsed = parseSettingsText(c.text, QStringLiteral("f"), &error);
            QVERIFY2(parsed, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), error)));
            QVERIFY2(*parsed == expected, c.name);
        }

        // A CHOPCONF word without bit 19, which the window sets.
        QList<QByteArray> lines = validLines();
        lines[3] = "chopconf=001FFF";
        const std::optional<DriverSettings> parsed = parseSettingsText(joined(lines), QStringLiteral("f"));
        QVERIFY(parsed);
        QCOMPARE(parsed->words[0], 0x001FFF);
    }

    // A save that fails says why, names the file and leaves what was there.
    void failedSaves()
    {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("axis.tmc262"));
        writeFile(existing, "what was there\n");
        const DriverSettings good{StartupIdentification.toUtf8(), SenseResistor::fromOhms(0.075, '.'), StartupWords};
        QString error;

        // Settings that would not read back are not written.
        for (const DriverSettings &bad : {DriverSettings{QByteArray(4094, 'a'), SenseResistor::fromOhms(0.075, '.'), StartupWords},
                                          DriverSettings{QByteArray("a\0b", 3), SenseResistor::fromOhms(0.075, '.'), StartupWords}}) {
            QVERIFY(!saveSettingsFile(existing, bad, &error));
            QVERIFY2(error.startsWith(QDir::toNativeSeparators(existing) + QStringLiteral(": not saved, it would not read back (")),
                     qPrintable(error));
            QCOMPARE(readAll(existing), QByteArray("what was there\n"));
        }

        // A path that is a directory.
        const QString directory = dir.filePath(QStringLiteral("sub.tmc262"));
        QVERIFY(QDir().mkdir(directory));
        writeFile(directory + QStringLiteral("/inside"), "kept");
        QVERIFY(!saveSettingsFile(directory, good, &error));
        QVERIFY2(error.startsWith(QDir::toNativeSeparators(directory) + QStringLiteral(": cannot be saved: ")), qPrintable(error));
        QVERIFY(QFileInfo(directory).isDir());
        QCOMPARE(readAll(directory + QStringLiteral("/inside")), QByteArray("kept"));

        // A directory that does not exist.
        const QString nowhere = dir.filePath(QStringLiteral("missing/axis.tmc262"));
        QVERIFY(!saveSettingsFile(nowhere, good, &error));
        QCOMPARE(error, QDir::toNativeSeparators(nowhere) + QStringLiteral(": cannot be saved: ") + missingFolderReason());

        // A path through a regular file: the check fails for another reason
        // than a missing file, and says the system's.
        const QString throughFile = existing + QStringLiteral("/x");
        QVERIFY(!checkSaveTarget(throughFile, &error));
        QCOMPARE(error, QDir::toNativeSeparators(throughFile) + QStringLiteral(": cannot be saved: ") + pathThroughAFileReason());

        // A directory without write permission (not for root, who may write
        // anywhere).
        const QString locked = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(locked));
        const QString lockedFile = locked + QStringLiteral("/axis.tmc262");
        writeFile(lockedFile, "what was there\n");
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QTemporaryFile probe(locked + QStringLiteral("/probe"));
        if (!probe.open()) {
            QVERIFY(!saveSettingsFile(lockedFile, good, &error));
            QVERIFY2(error.startsWith(QDir::toNativeSeparators(lockedFile) + QStringLiteral(": cannot be saved: ")), qPrintable(error));
            QCOMPARE(readAll(lockedFile), QByteArray("what was there\n"));
        }
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // A file without write permission in a folder that has it is not
        // replaced (not for root either, whom Unix lets write it; on
        // Windows a read-only file is one for everybody).
        const QString readOnly = dir.filePath(QStringLiteral("kept.tmc262"));
        writeFile(readOnly, "what was there\n");
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
        if (!QFileInfo(readOnly).isWritable()) {
            QVERIFY(!saveSettingsFile(readOnly, good, &error));
            QCOMPARE(error, QDir::toNativeSeparators(readOnly) + QStringLiteral(": cannot be saved: ") + accessDeniedReason());
            QCOMPARE(readAll(readOnly), QByteArray("what was there\n"));
            QVERIFY(!checkSaveTarget(readOnly, &error));
            QCOMPARE(error, QDir::toNativeSeparators(readOnly) + QStringLiteral(": cannot be saved: ") + accessDeniedReason());
        }
#ifdef Q_OS_WIN
        QVERIFY(!QFileInfo(readOnly).isWritable());
#endif
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(QFile::remove(readOnly));

        // Nothing left behind; a good save replaces the file whole.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("axis.tmc262")});
        QVERIFY2(saveSettingsFile(existing, good, &error), qPrintable(error));
        QCOMPARE(readAll(existing), settingsFileText(good));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("axis.tmc262")});
    }

    // Only regular files are read and saved: a device, a FIFO (a second
    // folder on Windows, whose files hold none) or a folder is refused
    // without being opened (a FIFO without a writer would block the open
    // for ever) and stays as it was.
    void onlyRegularFiles()
    {
        QTemporaryDir dir;
        const DriverSettings good{StartupIdentification.toUtf8(), SenseResistor::fromOhms(0.075, '.'), StartupWords};
        QString error;
        const QString notAFile = dir.filePath(QStringLiteral("special.tmc262"));
        const QString notAFileKind = makeNotAFile(notAFile);
        QVERIFY(!notAFileKind.isEmpty());
        struct Case {
            QString path;
            QString kind;
        };
        for (const Case &c : {Case{notAFile, notAFileKind}, Case{deviceFileName(), deviceKind()},
                              Case{dir.path(), "a folder"}}) {
            QVERIFY(!readSettingsFile(c.path, &error));
            QCOMPARE(error, QDir::toNativeSeparators(c.path) + QStringLiteral(": cannot be opened: not a regular file but ") + c.kind);
            QVERIFY(!checkSaveTarget(c.path, &error));
            QCOMPARE(error, QDir::toNativeSeparators(c.path) + QStringLiteral(": cannot be saved: not a regular file but ") + c.kind);
            QVERIFY(!saveSettingsFile(c.path, good, &error));
            QCOMPARE(error, QDir::toNativeSeparators(c.path) + QStringLiteral(": cannot be saved: not a regular file but ") + c.kind);
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"special.tmc262"});
#ifdef Q_OS_WIN
        QVERIFY(QFileInfo(notAFile).isDir());
#else
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(notAFile).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
        QCOMPARE(::stat("/dev/null", &status), 0);
        QVERIFY(S_ISCHR(status.st_mode));
#endif
    }

    // Through a symbolic link: the link stays, the file it leads to takes
    // the settings and keeps its permissions. A link to nothing is not
    // followed into a new file.
    void throughALink()
    {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut (.lnk) on Windows, which the system does not follow");
#endif
        QTemporaryDir dir;
        const DriverSettings good{StartupIdentification.toUtf8(), SenseResistor::fromOhms(0.075, '.'), StartupWords};
        QString error;
        const QString file = dir.filePath(QStringLiteral("real.tmc262"));
        const QString link = dir.filePath(QStringLiteral("link.tmc262"));
        writeFile(file, "old\n");
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        QVERIFY(QFile::link(file, link));
        QVERIFY2(checkSaveTarget(link, &error), qPrintable(error));
        QVERIFY2(saveSettingsFile(link, good, &error), qPrintable(error));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readAll(file), settingsFileText(good));
        QCOMPARE(QFile::permissions(file) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
        QVERIFY(readSettingsFile(link));

        const QString dangling = dir.filePath(QStringLiteral("dangling.tmc262"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere/x")), dangling));
        QVERIFY(!saveSettingsFile(dangling, good, &error));
        QCOMPARE(error, QDir::toNativeSeparators(dangling) + QStringLiteral(": cannot be saved: a link to a file that does not exist"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                 (QStringList{"dangling.tmc262", "link.tmc262", "real.tmc262"}));
    }

    // The name a board's settings are saved under by default: what is
    // safe in a file name on every system, and never empty.
    void fileNamesForIdentifications_data()
    {
        QTest::addColumn<QString>("identification");
        QTest::addColumn<QString>("name");
        QTest::newRow("letters, digits, - and .") << "X-axis.2" << "X-axis.2.tmc262";
        QTest::newRow("a run of others is one _") << "X axis / #1" << "X_axis_1.tmc262";
        QTest::newRow("separators of folders and drives") << "a/b\\c:d" << "a_b_c_d.tmc262";
        QTest::newRow("letters beyond ASCII") << "Achse \u00e4" << "Achse_\u00e4.tmc262";
        QTest::newRow("no _ or . at either end") << "..__X__.." << "X.tmc262";
        QTest::newRow("nothing left") << " / " << "settings.tmc262";
        QTest::newRow("empty") << "" << "settings.tmc262";
        QTest::newRow("dots alone") << ".." << "settings.tmc262";
        QTest::newRow("the first 60 characters") << QString(70, u'a') << QString(60, u'a') + ".tmc262";
    }

    void fileNamesForIdentifications()
    {
        QFETCH(QString, identification);
        QFETCH(QString, name);
        QCOMPARE(settingsFileNameFor(identification), name);
    }

    // File names are bytes: one that is not UTF-8 is read and saved as it
    // stands, and shown with the byte escaped.
    void fileNamesAsGiven()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows names files in UTF-16, not in bytes (unicodeFileNames)");
#else
        ByteNamedDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + '/';
        const QByteArray latin = folder + "lat\xE4.tmc262";
        const DriverSettings good{StartupIdentification.toUtf8(), SenseResistor::fromOhms(0.075, '.'), StartupWords};
        const int fd = ::open(latin.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        const QByteArray text = settingsFileText(good);
        QCOMPARE(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
        ::close(fd);

        const QString name = fileNameFromBytes(latin);
        QCOMPARE(fileNameBytes(name), latin);
        QCOMPARE(shownFileName(name), dir.path() + QStringLiteral("/lat\\xE4.tmc262"));
        QString error;
        const std::optional<DriverSettings> read = readSettingsFile(name, &error);
        QVERIFY2(read, qPrintable(error));
        QVERIFY(*read == good);

        const QByteArray out = folder + "out\xE4\xFF.tmc262";
        QVERIFY2(saveSettingsFile(fileNameFromBytes(out), good, &error), qPrintable(error));
        struct stat status {};
        QCOMPARE(::stat(out.constData(), &status), 0);
        QCOMPARE(qint64(status.st_size), qint64(text.size()));

        // Valid UTF-8 and the characters beyond the basic plane stay as they are.
        for (const QByteArray bytes : {QByteArray("Achse \xC3\xA4 \xF0\x9F\x99\x82"), QByteArray("\xED\xB2\x80"),
                                       QByteArray("\xC3"), QByteArray("a\xF0\x9F\x99"), QByteArray("\xEF\xBB\xBFx")})
            QCOMPARE(fileNameBytes(fileNameFromBytes(bytes)), bytes);
        QCOMPARE(fileNameFromBytes("\xC3\xA4"), QStringLiteral("\u00e4"));
        QCOMPARE(shownFileName(QStringLiteral("a\u001b[31m")), QStringLiteral("a\\x1B[31m"));
#endif
    }

    // A name beyond ASCII and beyond the basic plane is saved and read
    // under that name, which the folder then lists.
    void unicodeFileNames()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("Achse_\u00e4\u03a9\u65e5\u672c\U0001F642.tmc262");
        const QString path = dir.filePath(name);
        const DriverSettings good{"\xC3\xA4", SenseResistor::fromOhms(0.075, '.'), StartupWords};
        QString error;
        QVERIFY2(checkSaveTarget(path, &error), qPrintable(error));
        QVERIFY2(saveSettingsFile(path, good, &error), qPrintable(error));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        const std::optional<DriverSettings> read = readSettingsFile(path, &error);
        QVERIFY2(read, qPrintable(error));
        QVERIFY(*read == good);
        QVERIFY2(saveSettingsFile(path, good, &error), qPrintable(error));   // replaced under its name
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // A save that the disk cannot take leaves the old file whole and says
    // so: on a full file system (a small tmpfs, when this test may mount
    // one), else at a file size limit, which fails a write just the same.
    void aFullDiskKeepsTheOldFile()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows has no file size limit for a process, nor a small file system a test may mount");
#else
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("small"));
        FullDisk disk(folder);
        const QString path = folder + QStringLiteral("/old.tmc262");
        const DriverSettings old{"old", SenseResistor::fromOhms(0.075, '.'), StartupWords};
        QString error;
        QVERIFY2(saveSettingsFile(path, old, &error), qPrintable(error));
        const QByteArray before = readAll(path);
        disk.fill();
        disk.limitThisProcess();
        QVERIFY(!saveSettingsFile(path, DriverSettings{"new", SenseResistor::fromOhms(0.1, '.'), StartupWords}, &error));
        disk.restore();
        QCOMPARE(error, QDir::toNativeSeparators(path) + QStringLiteral(": cannot be saved: ") + disk.reason());
        QCOMPARE(readAll(path), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), disk.filler() + QStringList{"old.tmc262"});
#endif
    }

    // The rename is what replaces the file: when it fails, the save fails,
    // saying why, and leaves the old file and no temporary file.
    void aFailedRenameKeepsTheOldFile()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows has no mount point a test may make of a file");
#else
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("axis.tmc262"));
        writeFile(path, "what was there\n");
        FileMountedOnItself busy(path);
        if (!busy.mounted())
            QSKIP("no file can be mounted on itself here (not root)");
        const DriverSettings good{StartupIdentification.toUtf8(), SenseResistor::fromOhms(0.075, '.'), StartupWords};
        QString error;
        QVERIFY(!saveSettingsFile(path, good, &error));
        QCOMPARE(error, QDir::toNativeSeparators(path) + QStringLiteral(": cannot be saved: ") + busy.reason());
        QCOMPARE(readAll(path), QByteArray("what was there\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"axis.tmc262"});
#endif
    }

    // A read that the system does not interrupt ends whatever errno held
    // before it: a retry on EINTR asks what the read itself said. The read
    // runs on a thread of its own, so that a read that never ends fails the
    // test at the deadline instead of hanging it.
    void aReadEndsWhateverErrnoHeldBefore()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("axis.tmc262"));
        writeFile(path, joined(validLines()));
        struct Outcome {
            std::atomic<bool> done = false;
            bool read = false;
            QString error;
        };
        const auto outcome = std::make_shared<Outcome>();
        std::thread([outcome, path] {
            errno = EINTR;
            outcome->read = readSettingsFile(path, &outcome->error).has_value();
            outcome->done = true;
        }).detach();   // one that never ends is left to the end of the test program
        QVERIFY2(waitUntil([&] { return outcome->done.load(); }, 5000), "the read did not end");
        QVERIFY2(outcome->read, qPrintable(outcome->error));
    }

    void failedReads()
    {
        QTemporaryDir dir;
        QString error;
        const QString missing = dir.filePath(QStringLiteral("missing.tmc262"));
        QVERIFY(!readSettingsFile(missing, &error));
        QVERIFY2(error.startsWith(QDir::toNativeSeparators(missing) + QStringLiteral(": cannot be opened: ")), qPrintable(error));

        QVERIFY(!readSettingsFile(dir.path(), &error));
        QVERIFY2(error.startsWith(QDir::toNativeSeparators(dir.path()) + QStringLiteral(": ")), qPrintable(error));

        const QString large = dir.filePath(QStringLiteral("large.tmc262"));
        writeFile(large, joined(validLines()) + QByteArray(2 << 20, '\n'));
        QVERIFY(!readSettingsFile(large, &error));
        QVERIFY2(error.startsWith(QDir::toNativeSeparators(large) + QStringLiteral(": larger than a settings file can be")), qPrintable(error));

        const QString bad = dir.filePath(QStringLiteral("bad.tmc262"));
        writeFile(bad, "identification=x\nwhat\n");
        QVERIFY(!readSettingsFile(bad, &error));
        QCOMPARE(error, QDir::toNativeSeparators(bad) + QStringLiteral(": line 2: neither a comment, a blank line nor key=value"));

        // A file replaced by a FIFO (a folder on Windows) between its check
        // and its open is refused as the FIFO is, not read as an empty file.
        const QString swapped = dir.filePath(QStringLiteral("swapped.tmc262"));
        writeFile(swapped, joined(validLines()));
        static QString swappedKind;
        swappedKind.clear();
        setBeforeOpenHook([](const QByteArray &name) {
            const QString path = fileNameFromBytes(name);
            QVERIFY(QFile::remove(path));
            swappedKind = makeNotAFile(path);
        });
        const auto noHook = qScopeGuard([] { setBeforeOpenHook(nullptr); });
        QVERIFY(!readSettingsFile(swapped, &error));
        QVERIFY(!swappedKind.isEmpty());
        QCOMPARE(error, QDir::toNativeSeparators(swapped) + QStringLiteral(": cannot be opened: not a regular file but ") + swappedKind);
    }

    // The box holds 0.01 to 0.15 in steps of 0.001. 0.0755 is 75.5 thousandths and becomes 0.076,
    // 0.07549 is 75.49 and becomes 0.075, and values outside end at the nearer limit.
    void senseResistorAsTheBoxHoldsIt_data()
    {
        QTest::addColumn<double>("ohms");
        QTest::addColumn<double>("held");
        QTest::newRow("in range") << 0.075 << 0.075;
        QTest::newRow("a half rounds up") << 0.0105 << 0.011;
        QTest::newRow("four decimals") << 0.0755 << 0.076;
        QTest::newRow("below a half") << 0.07549 << 0.075;
        QTest::newRow("above the box") << 0.2 << 0.15;
        QTest::newRow("below the box") << 0.001 << 0.01;
        QTest::newRow("negative") << -1.0 << 0.01;
        QTest::newRow("upper limit rounding") << 0.1504 << 0.15;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0.15;
        // NaN compares false with everything, so a plain pair of limit comparisons could let it
        // through; it has to end at the lower limit.
        QTest::newRow("no number") << std::numeric_limits<double>::quiet_NaN() << 0.01;
    }

    // One rule for the box and for a file's value.
    void senseResistorAsTheBoxHoldsIt()
    {
        QFETCH(double, ohms);
        QFETCH(double, held);
        QCOMPARE(senseResistorBoxValue(ohms), held);
        DecimalSpinBox box;
        // Starts from a value that no row expects, so a second call that was ignored, for a NaN
        // say, would leave 0.1 behind and fail.
        box.setRoundedValue(0.1);
        box.setRoundedValue(ohms);
        QCOMPARE(box.value(), held);
    }

    // The field table's reading of every field matches the image module's
    // own field reading, signed fields as two's complement.
    void fieldTable()
    {
        // Zeros, ones and the two alternating patterns test each bit in both states next to
        // differing neighbours; the last word adds bits above bit 19, which must not leak into a
        // field.
        const int32_t words[] = {0, -1, 0x0FFFFF, 0x055555, 0x0AAAAA, 0x0D4F17, int32_t(0xF00FFFFF)};
        for (const RegisterField &field : registerFields) {
            const int width = std::popcount(static_cast<uint32_t>(field.mask));
            // Moves the mask down to bit 0 and compares it with a solid run of the same width. A
            // mask 7F00 gives 7F with width 7 and matches; one with a gap, such as 0870, gives 87
            // with width 4, not 0F, and is left out of the comparisons below.
            const bool contiguous = (field.mask >> std::countr_zero(static_cast<uint32_t>(field.mask)))
                                    == (1 << width) - 1;
            for (int32_t word : words) {
                const int32_t value = readField(field, word);
                if (contiguous) {
                    int32_t expected = fieldValue(word, field.mask);
                    // Two's complement by hand: in a field of seven bits the raw values from 64 up
                    // stand for negative numbers, so 64 becomes 64 - 128 = -64 and 127 becomes -1.
                    if (field.isSigned && expected >= (1 << (width - 1)))
                        expected -= 1 << width;
                    QCOMPARE(value, expected);
                }
                // Writing the value back gives the field's bits.
                if (contiguous) {
                    // Starts from zero, so the result must be the field's bits and nothing else.
                    // For a negative value this also shows that the sign bits above the field are
                    // cut off.
                    int32_t back = 0;
                    writeField(back, field.mask, value);
                    QCOMPARE(back, word & field.mask);
                }
            }
        }
        // Every named field constant of the image module has a row.
        for (int32_t mask : {TblBits, ChmBits, RndtfBits, HdecBits, FdmodeBits, HendBits, HstrtBits, ToffBits, SfiltBits, SgtBits, CsBits,
                             SlphBits, SlplBits, Diss2gBits, Ts2gBits, VsenseBits, IntpolBits, DedgeBits, MresBits, SeiminBits, SednBits,
                             SemaxBits, SeupBits, SeminBits}) {
            // Rows are matched by mask and not by name, so a constant whose bits change without
            // its row is reported, with the mask in hexadecimal.
            bool found = false;
            for (const RegisterField &field : registerFields)
                found = found || field.mask == mask;
            QVERIFY2(found, qPrintable(QString::number(mask, 16)));
        }
    }
};

// Supplies main() with the application object that the spin box, a widget, needs. The class with
// Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(SettingsFileTest)
#include "test_settings_file.moc"
