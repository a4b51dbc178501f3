// Talking to the board: connect, read and write over a real serial line,
// against the virtual board on a pseudo-terminal.

#include "link/serial_line.h"
#include "link/protocol.h"
#include "register/tmc_register.h"
#include "support/board_fixture.h"
#include "support/user_edits.h"
#include "support/window_controls.h"
#include "ui/messages.h"
#include "ui/widgets.h"
#include "settings/regional.h"

#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>

using virtualboard::Fault;
using virtualboard::FaultMode;
using virtualboard::Options;

namespace {

// Expected when a read times out before the board has named itself. Register lines alone do not
// prevent it: six of them followed by no valid OK still end in this text.
const QString BoardNotFound = QStringLiteral("Board not found");
// Expected when OK is the only line of a read's reply. The tests look for the exact text, so a
// change to the wording in the program has to be made here too.
const QString UnannouncedOk = QStringLiteral("OK empfangen, aber String leer oder unbekannt");
// Expected once per completed write, however many commands the write consisted of.
const QString Stored = QStringLiteral("stored new driver setting");
// The same text is expected for a port held by another program, an empty port name and a device
// that does not exist.
const QString NoConnection = QStringLiteral("Verbindung konnte nicht hergestellt werden");

// A reply script given as a test's data column.
std::vector<std::string> scriptLines(const QStringList &script)
{
    std::vector<std::string> lines;
    for (const QString &line : script)
        lines.push_back(line.toStdString());
    return lines;
}

// Builds the nine lines of a complete read for setReadScript: ID, RS, six register lines and OK.
// With 0x0E0000 at index 2 the fifth line is "#2:0E0000". The caller's id and rs go in unchecked,
// so a test can pass blanks, a comma or a line feed.
std::vector<std::string> readReply(const std::string &id, const std::string &rs,
                                   const std::array<uint32_t, 6> &words)
{
    std::vector<std::string> lines{"ID:" + id, "RS:" + rs};
    // hex() takes a signed value, so the unsigned board word is cast. The bit pattern stays the
    // same, and with it the digits on the wire.
    for (int i = 0; i < 6; ++i)
        lines.push_back("#" + std::to_string(i) + ":" + hex(static_cast<int32_t>(words[i])).toStdString());
    lines.push_back("OK");
    return lines;
}

// A read is whole with an ID and an RS line: these go before the register
// lines of a row that is about the register lines.
QStringList whole(const QStringList &lines)
{
    return QStringList{"ID:T", "RS:0.1"} + lines;
}
// Belongs to the "ID:T" that whole() puts in front and that several scripts use. The two must
// change together, or the rows expecting this announcement fail.
const QString Found = QStringLiteral("BOARD  T  found");

QString panelText(const SettingsWindow &form, int index)
{
    return form.statusBar()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).at(index)->text();
}

// The six words the window holds before a read has been applied. Tests compare against them to
// show that a failed, partial or abandoned read left the settings alone, and that a write did not
// alter them.
QStringList startupImage()
{
    return {"080180", "0D0005", "0E0000", "000008", "0A0000", "0D0000"};
}

}  // namespace

class LinkTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. It removes the port name
    // source that portListIsRefreshedByPosition installs, whose lambda refers to a local variable
    // of that test and must not be called after it has ended.
    void init()
    {
        setSerialPortNameSource({});
    }

    // --- Commands and replies, byte for byte ---------------------------------

    void commandLines()
    {
        QCOMPARE(readRequestCommand(), QByteArray("#\r"));
        QCOMPARE(identificationCommand(QString()), QByteArray("ID=\x02\r"));
        QCOMPARE(identificationCommand(QStringLiteral("Achse \u00b5 1")), QByteArray("ID=\x02" "Achse \xc2\xb5 1\r"));
        // A CR or LF inside the text would end the command early.
        QCOMPARE(identificationCommand(QStringLiteral("A\rB\nC\r\n")), QByteArray("ID=\x02" "ABC\r"));
        // The sense resistor's text as it stands: a board's own goes back as
        // it came, a chosen value with the separator given.
        QCOMPARE(senseResistorCommand(SenseResistor::fromOhms(0.075, '.')), QByteArray("RS=0.075\r"));
        QCOMPARE(senseResistorCommand(SenseResistor::fromOhms(0.1, '.')), QByteArray("RS=0.1\r"));
        QCOMPARE(senseResistorCommand(SenseResistor::fromOhms(0.0755, ',')), QByteArray("RS=0,0755\r"));
        QCOMPARE(senseResistorCommand(*SenseResistor::fromText(" 0.123456789012345678 ")),
                 QByteArray("RS=0.123456789012345678\r"));
        QCOMPARE(senseResistorCommand(*SenseResistor::fromText("-1")), QByteArray("RS=-1\r"));
        QCOMPARE(registerCommand(3, 8), QByteArray("#3=000008\r"));
        QCOMPARE(registerCommand(0, 0x80180), QByteArray("#0=080180\r"));
        QCOMPARE(registerCommand(4, static_cast<int32_t>(0xFF0A0000u)), QByteArray("#4=FF0A0000\r"));
        QCOMPARE(registerCommand(5, 0x1234567), QByteArray("#5=1234567\r"));
    }

    // The line tests ignore case but are otherwise strict. OK and the stored message must be the
    // whole line, so a trailing blank or full stop is enough to fail. ID: and RS: must stand at
    // the very start and include the colon, but may be followed by nothing.
    void replyKinds()
    {
        QVERIFY(isAcknowledgement("OK") && isAcknowledgement("ok") && isAcknowledgement("oK"));
        QVERIFY(!isAcknowledgement("OK ") && !isAcknowledgement("") && !isAcknowledgement("O"));
        QVERIFY(isStoredLine("Stored New Driver Setting") && !isStoredLine("stored new driver setting."));
        QVERIFY(isIdentificationLine("ID:") && isIdentificationLine("id:x") && !isIdentificationLine("ID"));
        QVERIFY(isSenseResistorLine("rs:0.1") && !isSenseResistorLine(" RS:0.1"));
        // Only the letters A to Z compare without regard to case.
        QVERIFY(!isAcknowledgement("\xc3\xb6K"));
    }

    // The result column holds either the converted value in decimal or the error text, so one
    // comparison covers both outcomes, including a conversion that wrongly succeeds or wrongly
    // fails.
    void numberConversions_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("kind");   // "hex", "index" or "rs"
        QTest::addColumn<QString>("result"); // the value, or the error text
        QTest::newRow("hex") << QByteArray("0a0000") << "hex" << "655360";
        // The limit is on the value, not on the number of digits: twelve digits are accepted here
        // because the value is only 0x80180, which is 524672.
        QTest::newRow("hex leading zeros") << QByteArray("000000080180") << "hex" << "524672";
        // The full 32 bits are accepted and kept as a bit pattern, so FFFFFFFF becomes -1 in the
        // signed result. One more digit, as in the next row, needs 33 bits and is refused.
        QTest::newRow("hex 32 bits") << QByteArray("FFFFFFFF") << "hex" << "-1";
        QTest::newRow("hex too long") << QByteArray("100000000") << "hex" << "\"100000000\" is an invalid integer";
        QTest::newRow("hex empty") << QByteArray("") << "hex" << "\"\" is an invalid integer";
        // A sign and a 0x prefix are refused, although common number parsers accept one or both.
        // Only bare hex digits count.
        QTest::newRow("hex sign") << QByteArray("-1") << "hex" << "\"-1\" is an invalid integer";
        QTest::newRow("hex prefix") << QByteArray("0x10") << "hex" << "\"0x10\" is an invalid integer";
        QTest::newRow("hex space") << QByteArray("0A 0000") << "hex" << "\"0A 0000\" is an invalid integer";
        QTest::newRow("hex junk") << QByteArray("XYZ") << "hex" << "\"XYZ\" is an invalid integer";
        QTest::newRow("index") << QByteArray("7") << "index" << "7";
        // The index is decimal, so a letter that would be a valid hex digit is an error here.
        QTest::newRow("index letter") << QByteArray("C") << "index" << "\"C\" is an invalid integer";
        QTest::newRow("index none") << QByteArray("") << "index" << "\"\" is an invalid integer";
        // What the report quotes is safe to show: control characters and
        // bytes that are not UTF-8 escaped, the text cut.
        QTest::newRow("index NUL") << QByteArray("\0", 1) << "index" << "\"\\x00\" is an invalid integer";
        // The literal is split so that \0 and 2 are not read together as the octal escape \02. The
        // length 3 is given because the text would otherwise end at the NUL.
        QTest::newRow("hex NUL") << QByteArray("1\0" "2", 3) << "hex" << "\"1\\x002\" is an invalid integer";
        QTest::newRow("hex ESC and BEL") << QByteArray("\x1b[2J\a") << "hex" << "\"\\x1B[2J\\x07\" is an invalid integer";
        // Neither byte forms valid UTF-8: FF never occurs in it, and C3 lacks its second byte.
        // Each is escaped on its own.
        QTest::newRow("hex not UTF-8") << QByteArray("\xff\xc3") << "hex" << "\"\\xFF\\xC3\" is an invalid integer";
        // 41 characters are one more than is quoted: 40 remain and an ellipsis stands for the
        // rest.
        QTest::newRow("hex cut") << QByteArray(41, 'g') << "hex" << "\"" + QString(40, u'g') + "\u2026\" is an invalid integer";
        QTest::newRow("rs") << QByteArray("0.075") << "rs" << "0.075";
        QTest::newRow("rs blanks") << QByteArray(" 0.07") << "rs" << "0.07";
        QTest::newRow("rs integer") << QByteArray("1") << "rs" << "1";
        // Either separator, whatever the locale: a board written from a
        // computer with a decimal comma holds a comma.
        QTest::newRow("rs comma") << QByteArray("0,075") << "rs" << "0.075";
        QTest::newRow("rs comma alone") << QByteArray(",15") << "rs" << "0.15";
        QTest::newRow("rs no number") << QByteArray("abc") << "rs" << "\"abc\" is an invalid float";
        QTest::newRow("rs empty") << QByteArray("") << "rs" << "\"\" is an invalid float";
        QTest::newRow("rs two points") << QByteArray("0.0.1") << "rs" << "\"0.0.1\" is an invalid float";
        // One separator is allowed in either form, but not both in one number, so the comma cannot
        // pass as a thousands separator.
        QTest::newRow("rs point and comma") << QByteArray("0,0.1") << "rs" << "\"0,0.1\" is an invalid float";
    }

    void numberConversions()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, kind);
        QFETCH(QString, result);
        QString actual;
        try {
            if (kind == "hex")
                actual = QString::number(replyRegisterValue(text));
            else if (kind == "index")
                actual = QString::number(replyRegisterIndex(text));
            else
                actual = QString::number(replySenseResistor(text).ohms());
        } catch (const ConversionError &error) {
            actual = error.text();
        }
        QCOMPARE(actual, result);
    }

    // --- Connection ---------------------------------------------------------

    void portListIsRefreshedByPosition()
    {
        SettingsWindow form;
        const WindowControls c(form);
        QStringList names{"COM4", "COM1", "COM3"};
        setSerialPortNameSource([&names] { return names; });
        refreshPortList(form);
        QCOMPARE(c.portComboBox->count(), 3);
        QCOMPARE(c.portComboBox->itemText(0), QStringLiteral("COM1"));   // held in alphabetical order
        QCOMPARE(c.portComboBox->currentIndex(), -1);   // none chosen yet
        c.portComboBox->setCurrentIndex(0);
        refreshPortList(form);
        QCOMPARE(c.portComboBox->currentText(), QStringLiteral("COM1"));
        c.portComboBox->setCurrentIndex(2);
        names = QStringList{"COM1", "COM4"};
        refreshPortList(form);
        QCOMPARE(c.portComboBox->count(), 2);
        QCOMPARE(c.portComboBox->currentIndex(), -1);
        QCOMPARE(c.portComboBox->currentText(), QString());

        c.portComboBox->setCurrentIndex(0);
        names = QStringList{"COM1", "COM2", "COM3"};
        refreshPortList(form);
        QCOMPARE(c.portComboBox->currentText(), QStringLiteral("COM1"));

        names.clear();
        refreshPortList(form);
        QCOMPARE(c.portComboBox->count(), 0);
        QCOMPARE(c.portComboBox->currentText(), QString());

        // Opening the list refreshes it.
        names = QStringList{"ttyS0"};
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        c.portComboBox->showPopup();
        QCOMPARE(c.portComboBox->itemText(0), QStringLiteral("ttyS0"));
        c.portComboBox->hidePopup();
    }

    void connectFailures()
    {
        BoardFixture f;
        QVERIFY(f.started);
        auto other = std::make_unique<SerialLine>();   // another program holds the port
        other->connect(f.path());
        QCOMPARE(other->lastError(), SerialLine::Error::NoError);

        for (const QString &port : {f.path(), QString(), QStringLiteral("/dev/no-such-port")}) {
            f.answers.clear();
            f.connect(port);
            QCOMPARE(f.answers.texts(), QStringList{NoConnection});
            QVERIFY(!f.form.isConnected());
            QCOMPARE(f.controls.connectButton->text(), QStringLiteral("Verbinden"));
            QVERIFY(f.controls.portComboBox->isEnabled());
            QVERIFY(!f.controls.writeButton->isEnabled() && !f.controls.readButton->isEnabled());
            QVERIFY(!f.form.isBusy());
            // The status bar's port panel says it too (its tip holds the whole text).
            const QLabel *portPanel = f.form.findChild<QStatusBar *>()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).at(0);
            QCOMPARE(portPanel->toolTip(), port.isEmpty() ? QString() : port + QStringLiteral(" not connected"));
        }
        QVERIFY(f.commands().isEmpty());

        // Once the port is free, the next attempt succeeds.
        other.reset();
        f.answers.clear();
        f.connect(f.path());
        QVERIFY(f.form.isConnected());
    }

    // --- Read ---------------------------------------------------------------

    void connectReadsTheBoard()
    {
        Options options;
        options.id = "X-Achse";
        options.resistor = "0.0750";
        options.words = {0x08A1B5, 0x0D7F14, 0x0EF650, 0x000304, 0x0A8202, 0x0D010A};
        BoardFixture f(options);
        QVERIFY(f.started);
        QElapsedTimer clock;
        clock.start();
        f.connect();
        QVERIFY(clock.elapsed() >= 2000);   // two fixed waits of 1000 ms
        QVERIFY(f.form.isConnected());
        QCOMPARE(f.controls.connectButton->text(), QStringLiteral("Trennen"));
        QVERIFY(!f.controls.portComboBox->isEnabled());

        QVERIFY(f.waitIdle());
        QVERIFY(f.controls.writeButton->isEnabled() && f.controls.readButton->isEnabled());
        QCOMPARE(f.commands(), QList<QByteArray>{"#\r"});   // without any click
        QCOMPARE(f.answers.texts(), QStringList{"BOARD  X-Achse  found"});
        QCOMPARE(f.controls.boardIdEdit->text(), QStringLiteral("X-Achse"));
        QCOMPARE(f.controls.senseResistorSpinBox->value(), 0.075);   // five characters read
        QCOMPARE(image(f.form), (QStringList{"08A1B5", "0D7F14", "0EF650", "000304", "0A8202", "0D010A"}));
        QVERIFY(f.form.session().replyState().boardFound && !f.form.session().replyState().replyUnderWay && !f.form.session().replyState().okExpected);
        QCOMPARE(f.form.session().replyState().registerLinesRead, 0);

        // A second read announces nothing.
        f.answers.clear();
        f.board->setWord(3, 0x000005);
        f.controls.readButton->click();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.answers.texts(), QStringList());
        QCOMPARE(hex(f.form.registerImage()[3]), QStringLiteral("000005"));
    }

    void linesAreHandledWhileTheAnnouncementIsOpen()
    {
        BoardFixture f;
        QVERIFY(f.started);
        QString imageWhileOpen, editWhileOpen;
        f.answers.setDelay(700, [&] {
            imageWhileOpen = hex(f.form.registerImage()[3]);
            editWhileOpen = f.controls.boardIdEdit->text();
        });
        f.connect();
        QVERIFY(f.waitIdle());
        QVERIFY(waitUntil([&] { return !imageWhileOpen.isEmpty(); }, 2000));
        // The read completed behind the box, the identification with it.
        QCOMPARE(imageWhileOpen, hex(static_cast<int32_t>(f.board->word(3))));
        QCOMPARE(editWhileOpen, QStringLiteral("TMC262 virtual board"));
        QVERIFY(waitUntil([&] { return f.form.session().replyState().boardFound; }, 2000));
        QCOMPARE(f.controls.boardIdEdit->text(), QStringLiteral("TMC262 virtual board"));
    }

    void replySequences_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("timerRuns");

        const QStringList words = {"#0:080180", "#1:0D0005", "#2:0E0040", "#3:000008", "#4:0A0000", "#5:0D0000"};
        QTest::newRow("lower-case ok") << whole(words + QStringList{"ok"}) << QStringList{Found} << true << false;
        QTest::newRow("unannounced OK") << QStringList{"OK"} << QStringList{UnannouncedOk} << false << false;
        QTest::newRow("OK with a blank is no acknowledgement")
            << words + QStringList{"OK "}
            << QStringList{"Incomplete read: the board stopped answering, with no ID line and no RS line; the window "
                           "keeps its settings"}
            << false << false;
        QTest::newRow("register line before its colon")
            << QStringList{":x#0 080180", "#1:0D0005", "#2:0E0040", "#3:000008", "#4:0A0000", "#5:0D0000", "OK"}
            << QStringList{"\"x#0 080180\" is an invalid integer",
                           "Incomplete read: the board sent no #0, no ID line and no RS line; the window keeps its settings"}
            << false << false;
        QTest::newRow("blanks around a value")
            << whole({"#0:  080180 ", "#1:0D0005", "#2:\t0e0040", "#3:000008", "#4:0A0000", "#5:0D0000", "OK"})
            << QStringList{Found} << true << false;
        // A line with "#" but no ":" starts the count again.
        QTest::newRow("count restarts")
            << whole({"#0:111111", "#1:111111", "#9", "#0:080180", "#1:0D0005", "#2:0E0040", "#3:000008",
                      "#4:0A0000", "#5:0D0000", "OK"})
            << QStringList{Found} << true << false;
        // Indices 6 to 9 name no word: neither stored nor counted.
        QTest::newRow("extra register line")
            << whole(words.mid(0, 3) + QStringList{"#7:FFFFFF"} + words.mid(3) + QStringList{"OK"})
            << QStringList{Found} << true << false;
        // An identification line is the identification whatever it holds:
        // a "#" in it makes no register line of it.
        QTest::newRow("identification with a # and a colon")
            << QStringList{"ID:AB#0:080180", "#1:0D0005", "#2:0E0040", "#3:000008", "#4:0A0000", "#5:0D0000", "OK"}
            << QStringList{"BOARD  AB#0:080180  found",
                           "Incomplete read: the board sent no #0 and no RS line; the window keeps its settings"}
            << false << false;
        QTest::newRow("identification with a #")
            << QStringList{"ID:Axis #2", "RS:0.1"} + words + QStringList{"OK"} << QStringList{"BOARD  Axis #2  found"} << true
            << false;
        QTest::newRow("garbage lines are ignored")
            << whole({"hello", "#0:080180", "", "stored", "#1:0D0005", "#2:0E0040", "#3:000008", "#4:0A0000",
                      "#5:0D0000", "OK"})
            << QStringList{Found} << true << false;
        // A read is whole with each word, an ID and an RS line, and nothing
        // of a read that lacks a part reaches the window.
        QTest::newRow("four words")
            << whole(words.mid(0, 4) + QStringList{"OK"})
            << QStringList{Found, "Incomplete read: the board sent no #4 and no #5; the window keeps its settings"}
            << false << false;
        QTest::newRow("no ID line")
            << QStringList{"RS:0.1"} + words + QStringList{"OK"}
            << QStringList{"Incomplete read: the board sent no ID line; the window keeps its settings"} << false
            << false;
        QTest::newRow("no RS line, no #5")
            << QStringList{"ID:T"} + words.mid(0, 5) + QStringList{"OK"}
            << QStringList{Found, "Incomplete read: the board sent no #5 and no RS line; the window keeps its settings"}
            << false << false;

    }

    void replySequences()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, messages);
        QFETCH(bool, applied);
        QFETCH(bool, timerRuns);

        BoardFixture f;
        QVERIFY(f.started);
        f.board->setReadScript(scriptLines(script));
        f.connect();
        QVERIFY(f.form.isConnected());
        QVERIFY(f.waitUntilSent(2000));
        // Every line sent has been taken in and handled, one a tick: the
        // window's state then stays as it is.
        const QString image2 = applied ? QStringLiteral("0E0040") : QStringLiteral("0E0000");
        QVERIFY(waitUntil([&] {
            const SerialLine *line = f.form.session().line();
            return f.answers.texts().join(" | ") == messages.join(" | ") && hex(f.form.registerImage()[2]) == image2
                   && f.form.isBusy() == timerRuns && line && line->bufferedBytes() == 0;
        }, ReplySilenceMs + 5000));
        QCOMPARE(f.answers.texts().join(" | "), messages.join(" | "));
        QCOMPARE(hex(f.form.registerImage()[2]), image2);
        if (!applied) {
            QCOMPARE(f.controls.boardIdEdit->text(), StartupIdentification);
            QCOMPARE(f.controls.senseResistorSpinBox->value(), 0.075);
        }
        QCOMPARE(f.form.isBusy(), timerRuns);
        f.controls.connectButton->click();   // disconnect
    }

    void noBoardIsReportedAfterASecond()
    {
        Options options;
        options.fault.mode = FaultMode::Silent;
        BoardFixture f(options);
        QVERIFY(f.started);
        f.connect();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(waitUntil([&] { return !f.answers.texts().isEmpty(); }, 3000));
        QVERIFY(clock.elapsed() >= 900);
        QCOMPARE(f.answers.texts(), QStringList{BoardNotFound});
        QVERIFY(!f.form.isBusy());
        QVERIFY(!f.form.session().replyState().boardFound);
        QCOMPARE(image(f.form), startupImage());
    }

    void aLineInTwoPiecesIsOneLine()
    {
        Options options;
        // The 4 counts lines from zero: ID, RS, #0, #1, #2. The first piece has to stay buffered
        // until its line end arrives. Taken as a line by itself, it would give a wrong value or a
        // conversion error and leave the read incomplete.
        options.fault = Fault{FaultMode::SplitLine, 4, 700, -1};   // "#2:..." split 700 ms apart
        BoardFixture f(options);
        QVERIFY(f.started);
        f.connect();
        QVERIFY(f.waitIdle(5000));
        QCOMPARE(f.answers.texts(), QStringList{"BOARD  TMC262 virtual board  found"});
        QCOMPARE(hex(f.form.registerImage()[2]), hex(static_cast<int32_t>(f.board->word(2))));
    }

    void senseResistorReplies()
    {
        BoardFixture f;
        QVERIFY(f.started);
        if (decimalSeparator() != ".")
            QSKIP("needs a locale with a decimal point");
        const std::array<uint32_t, 6> startupWords{0x080180, 0x0D0005, 0x0E0000, 0x000008, 0x0A0000, 0x0D0000};
        // The whole value after "RS:", blanks around it ignored.
        f.board->setReadScript(readReply("T", " 0.07 ", startupWords));
        f.connect();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.controls.senseResistorSpinBox->value(), 0.07);
        QCOMPARE(f.controls.drivePeakLabel->text(), QStringLiteral("0.778 A"));   // the displays follow
        QCOMPARE(f.answers.texts(), QStringList{Found});
    }

    // What the window cannot show as the board sent it goes back as the
    // board gave it, unless the person changes it; the window says once,
    // after the read, what it shows in its place.
    void valuesTheWindowCannotShowGoBackAsTheyCame_data()
    {
        // Each row pairs what the board sends with what the box can show, what the person is told,
        // and what a later write must send. The current is worked out from the board's resistor.
        // It falls as the resistance rises: 0.005 ohm gives 58.14 A and 0.2 ohm, forty times as
        // much, gives 1.453 A. The 0.150 shown in the box would give about 1.94 A.
        QTest::addColumn<QByteArray>("rs");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<double>("shownOhms");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QByteArray>("rsCommand");
        QTest::addColumn<QString>("drivePeak");   // of the resistor the board has, not of the one shown
        // 8 bytes and 61 more make 69, above the 50 characters the box shows.
        const QByteArray name69 = "Achse X " + QByteArray(61, 'x');
        QTest::newRow("0.2 ohm and 69 bytes")
            << QByteArray("0.2") << name69 << 0.15
            << QStringLiteral("sense_resistor: 0.2 ohm is shown as 0.150, as the sense resistor box holds it (0.010 "
                              "to 0.150 ohm in steps of 0.001); a write sends 0.2 unless it is changed\n"
                              "identification: 69 bytes, of which the box shows the first 50 characters; a write "
                              "sends all 69 unless it is changed")
            << QByteArray("RS=0.2\r") << QStringLiteral("1.453 A");
        // Below the box's range, so the lower limit is shown. The row before is the case above the
        // range, and the next one is within it but finer than its step of 0.001.
        QTest::newRow("0.005 ohm") << QByteArray("0.005") << QByteArray("T") << 0.01
                                   << QStringLiteral("sense_resistor: 0.005 ohm is shown as 0.010, as the sense "
                                                     "resistor box holds it (0.010 to 0.150 ohm in steps of 0.001); a "
                                                     "write sends 0.005 unless it is changed")
                                   << QByteArray("RS=0.005\r") << QStringLiteral("58.14 A");
        QTest::newRow("four decimals") << QByteArray("0.1234") << QByteArray("T") << 0.123
                                       << QStringLiteral("sense_resistor: 0.1234 ohm is shown as 0.123, as the sense "
                                                         "resistor box holds it (0.010 to 0.150 ohm in steps of "
                                                         "0.001); a write sends 0.1234 unless it is changed")
                                       << QByteArray("RS=0.1234\r") << QStringLiteral("2.355 A");
    }

    void valuesTheWindowCannotShowGoBackAsTheyCame()
    {
        QFETCH(QByteArray, rs);
        QFETCH(QByteArray, id);
        QFETCH(double, shownOhms);
        QFETCH(QString, told);
        QFETCH(QByteArray, rsCommand);
        QFETCH(QString, drivePeak);
        if (decimalSeparator() != ".")
            QSKIP("needs a locale with a decimal point");
        BoardFixture f;
        QVERIFY(f.started);
        f.board->setReadScript(readReply(id.toStdString(), rs.toStdString(), f.board->words()));
        f.connect();
        QVERIFY(f.waitIdle());
        QVERIFY(waitUntil([&] { return f.answers.texts().size() == 2; }, 2000));
        QCOMPARE(f.answers.texts().at(1), QStringLiteral("The board holds values the window cannot show as they are:\n") + told);
        QCOMPARE(f.controls.senseResistorSpinBox->value(), shownOhms);
        QCOMPARE(f.controls.drivePeakLabel->text(), drivePeak);

        // An edit elsewhere: both go back as the board gave them.
        f.board->clearReadScript();
        f.answers.clear();
        f.controls.driveScaleSpinBox->setValue(9);
        QVERIFY(f.writeRecorded());
        QCOMPARE(f.commands().at(0), "ID=\x02" + id + "\r");
        QCOMPARE(f.commands().at(1), rsCommand);

        // Changed by the person, the person's value goes.
        f.controls.senseResistorSpinBox->setValue(0.1);
        QVERIFY(f.writeRecorded());
        QCOMPARE(f.commands().at(1), QByteArray("RS=0.1\r"));
    }

    // A line feed ends a reply line as CR LF does: an identification that
    // holds one is its first line, and what follows is no line of the read.
    void aLineFeedEndsAReplyLine()
    {
        BoardFixture f;
        QVERIFY(f.started);
        f.board->setReadScript(readReply("Achse\nX", "0.1", f.board->words()));
        f.connect();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.answers.texts(), QStringList{"BOARD  Achse  found"});
        QCOMPARE(f.controls.boardIdEdit->text(), QStringLiteral("Achse"));
        QCOMPARE(hex(f.form.registerImage()[3]), hex(static_cast<int32_t>(f.board->word(3))));
        f.board->clearReadScript();
        QVERIFY(f.writeRecorded());
        QCOMPARE(f.commands().at(0), QByteArray("ID=\x02" "Achse\r"));
    }

    void commaLocale()
    {
        BoardFixture f;
        QVERIFY(f.started);
        if (decimalSeparator() != ",")
            QSKIP("runs under a locale with a decimal comma");
        f.board->setReadScript(readReply("T", ",0755", f.board->words()));
        f.connect();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.controls.senseResistorSpinBox->value(), 0.076);
        QCOMPARE(f.controls.senseResistorSpinBox->text(), QStringLiteral("0,076"));

        // A board holding a point, as a computer with a decimal point
        // wrote it, is read all the same.
        f.answers.clear();
        f.board->setReadScript(readReply("T", "0.075", f.board->words()));
        f.controls.readButton->click();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.answers.texts(), QStringList());
        QCOMPARE(f.controls.senseResistorSpinBox->value(), 0.075);
        QCOMPARE(f.controls.senseResistorSpinBox->text(), QStringLiteral("0,075"));

        // What nobody changed goes back as the board gave it, whatever the
        // locale; a value the person changes takes the board's separator.
        f.board->clearReadScript();
        QVERIFY(f.writeRecorded());
        QCOMPARE(f.commands().at(1), QByteArray("RS=0.075\r"));
        auto *senseResistor = windowChild<DecimalSpinBox>(f.form, QStringLiteral("senseResistorSpinBox"));
        senseResistor->setRoundedValue(0.1);
        QVERIFY(f.writeRecorded());
        QCOMPARE(f.commands().at(1), QByteArray("RS=0.1\r"));

        // A board whose text has no separator: the regional one.
        f.board->setResistor("1");
        f.controls.readButton->click();
        QVERIFY(f.waitIdle());
        senseResistor->setRoundedValue(0.075);
        QVERIFY(f.writeRecorded());
        QCOMPARE(f.commands().at(1), QByteArray("RS=0,075\r"));
    }

    void aFailedConversionIsReportedAndTheTimerRuns()
    {
        BoardFixture f;
        QVERIFY(f.started);
        // The report box is open while further lines are handled.
        f.board->setReadScript({"ID:T", "RS:0.075", "#0:080180", "#1:0D0005", "#2:XYZ", "#3:000008", "#4:0A0000",
                                "#5:0D0000", "#2:0E0300", "OK"});
        f.connect();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.answers.texts(), (QStringList{Found, "\"XYZ\" is an invalid integer"}));
        QCOMPARE(hex(f.form.registerImage()[2]), QStringLiteral("0E0300"));   // the read went on and completed

        // A bad sense resistor text: the control keeps its value, the timer runs.
        f.answers.clear();
        f.board->setReadScript({"RS:abc"});
        f.controls.readButton->click();
        QVERIFY(waitUntil([&] { return !f.answers.texts().isEmpty(); }, 3000));
        QCOMPARE(f.answers.texts(), QStringList{"\"abc\" is an invalid float"});
        QCOMPARE(f.controls.senseResistorSpinBox->value(), 0.075);
        QVERIFY(f.form.isBusy());
        QVERIFY(f.form.session().replyState().replyUnderWay);   // the time-outs are silent for a while, then the read ends
        QVERIFY(f.waitIdle(ReplySilenceMs + 5000));
        QCOMPARE(f.answers.texts(),
                 (QStringList{"\"abc\" is an invalid float",
                              "Incomplete read: the board stopped answering, with no #0, no #1, no #2, no #3, no #4, "
                              "no #5, no ID line and no RS line; the window keeps its settings"}));
    }

    // --- Write --------------------------------------------------------------

    void writeSendsTheImage()
    {
        Options options;
        options.fault.mode = FaultMode::Silent;
        BoardFixture f(options);
        QVERIFY(f.started);
        f.connect();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.answers.texts(), QStringList{BoardNotFound});

        f.answers.clear();
        f.board->setFault({});
        f.board->clearRecord();
        QElapsedTimer clock;
        clock.start();
        f.controls.writeButton->click();
        QVERIFY(f.waitIdle());
        QVERIFY(clock.elapsed() >= 600);   // a pause after each register command
        const QList<QByteArray> expected = {"ID=\x02" + StartupIdentification.toUtf8() + "\r", "RS=0.075\r", "#0=080180\r", "#1=0D0005\r",
                                            "#2=0E0000\r", "#3=000008\r", "#4=0A0000\r", "#5=0D0000\r"};
        QCOMPARE(f.commands(), expected);
        QCOMPARE(QByteArray::fromStdString(f.board->rawReceived()), expected.join());
        // A pause after each register command. The board notes when it read
        // each command, which a busy machine can delay for one of them: each
        // gap is clearly a pause, and all five together come close to 500 ms.
        const auto commands = f.board->commands();
        for (int i = 3; i < 8; ++i)
            QVERIFY2(commands[i].ms - commands[i - 1].ms >= 50, qPrintable(QString::number(i)));
        QVERIFY(commands[7].ms - commands[2].ms >= 450);
        QCOMPARE(f.answers.texts(), QStringList{Stored});
        QCOMPARE(f.form.session().replyState().wordsConfirmed, 0);
        QVERIFY(!f.form.session().replyState().replyUnderWay);
        QCOMPARE(image(f.form), startupImage());   // a write leaves the image as it is
        QCOMPARE(f.board->id(), StartupIdentification.toStdString());
        QCOMPARE(f.board->resistor(), std::string("0.075"));
    }

    void writeWithIdentificationAcrossLines()
    {
        BoardFixture f;
        QVERIFY(f.started);
        f.connect();
        QVERIFY(f.waitIdle());
        // Refused where it enters, naming the byte, instead of being
        // dropped on the wire.
        f.answers.clear();
        f.controls.boardIdEdit->setText(QStringLiteral("A\rB"));
        QVERIFY(waitUntil([&] { return !f.answers.texts().isEmpty(); }, 2000));
        QCOMPARE(f.answers.texts(), QStringList{"identification: a carriage return (byte 0D) cannot be sent to the "
                                                "board; the box keeps its text"});
        QCOMPARE(f.controls.boardIdEdit->text(), QStringLiteral("TMC262 virtual board"));
        f.board->clearRecord();
        f.controls.writeButton->click();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.commands().value(0), QByteArray("ID=\x02" "TMC262 virtual board\r"));
        QCOMPARE(f.commands().size(), 8);
    }

    // --- Exchanges cut short ----------------------------------------------

    // A read that stops part way ends a few time-outs after its last line,
    // saying what it lacks; the window keeps its settings, and the next
    // read starts afresh.
    void aReadCutShortIsSaidAndDoesNotSpoilTheNextOne()
    {
        Options options;
        options.fault = Fault{FaultMode::StopAfter, 5};   // ID, RS, #0, #1, #2
        BoardFixture f(options);
        QVERIFY(f.started);
        f.connect();
        QVERIFY(waitUntil([&] { return f.form.session().replyState().registerLinesRead == 3; }, 3000));
        QVERIFY(f.waitIdle(ReplySilenceMs + 5000));
        QCOMPARE(f.answers.texts(),
                 (QStringList{"BOARD  TMC262 virtual board  found",
                              "Incomplete read: the board stopped answering, with no #3, no #4 and no #5; the window "
                              "keeps its settings"}));
        QVERIFY(panelText(f.form, 1).startsWith(QStringLiteral("incomplete read ")));
        QCOMPARE(image(f.form), startupImage());
        QCOMPARE(f.controls.boardIdEdit->text(), StartupIdentification);

        f.answers.clear();
        f.board->setFault({});
        f.controls.readButton->click();
        QVERIFY(f.waitIdle());
        QCOMPARE(hex(f.form.registerImage()[5]), hex(static_cast<int32_t>(f.board->word(5))));
        QCOMPARE(f.answers.texts(), QStringList());   // announced once

        // Register lines alone are a reply under way too: the board is
        // there, and the message says what it lacks.
        f.board->setReadScript({"#0:080180", "#1:0D0005", "#2:0E0040"});
        f.controls.readButton->click();
        QVERIFY(f.waitIdle(ReplySilenceMs + 5000));
        QCOMPARE(f.answers.texts(),
                 QStringList{"Incomplete read: the board stopped answering, with no #3, no #4, no #5, no ID line and "
                             "no RS line; the window keeps its settings"});
        QCOMPARE(hex(f.form.registerImage()[2]), hex(static_cast<int32_t>(f.board->word(2))));
        f.answers.clear();
        f.board->clearReadScript();
        f.controls.readButton->click();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.answers.texts(), QStringList());
        QCOMPARE(hex(f.form.registerImage()[2]), hex(static_cast<int32_t>(f.board->word(2))));
    }

    // A register index twice ends the read there, naming it, whatever the
    // board sends after; the rest of that reply does not reach the next
    // exchange (the board is paced: it is still sending when the read ends).
    void aWordTwiceEndsTheReadAtOnce_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("message");
        const QStringList words = {"#0:080180", "#1:0D0005", "#2:0E0040", "#3:000008", "#4:0A0000", "#5:0D0000"};
        QTest::newRow("#0 twice with all six words") << whole(QStringList{"#0:080180"} + words + QStringList{"OK"})
                                                     << "#0 twice";
        QTest::newRow("a word twice and no #5") << whole(QStringList{"#0:080180"} + words.mid(0, 5) + QStringList{"OK"})
                                                << "#0 twice";
        QTest::newRow("#4 twice after all six")
            << whole(words + QStringList{"#4:0A0000", "OK"}) << "#4 twice";
    }

    void aWordTwiceEndsTheReadAtOnce()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, message);
        Options options;
        options.paced = true;
        BoardFixture f(options);
        QVERIFY(f.started);
        f.board->setReadScript(scriptLines(script));
        f.connect();
        QVERIFY(waitUntil([&] { return f.answers.texts().size() == 2; }, 5000));
        QCOMPARE(f.answers.texts(), (QStringList{Found, "Incomplete read: the board sent " + message
                                                            + "; the window keeps its settings"}));
        QVERIFY(!f.form.isBusy());
        QCOMPARE(image(f.form), startupImage());
        QCOMPARE(f.controls.boardIdEdit->text(), StartupIdentification);

        f.answers.clear();
        f.board->clearReadScript();
        f.controls.readButton->click();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.answers.texts(), QStringList());
        QCOMPARE(hex(f.form.registerImage()[3]), hex(static_cast<int32_t>(f.board->word(3))));
        QCOMPARE(f.controls.boardIdEdit->text(), QStringLiteral("TMC262 virtual board"));
    }

    void disconnectDuringARead()
    {
        Options options;
        options.paced = true;
        BoardFixture f(options);
        QVERIFY(f.started);
        f.connect();
        QVERIFY(waitUntil([&] { return f.form.session().replyState().registerLinesRead >= 2; }, 3000));
        f.controls.connectButton->click();
        QVERIFY(!f.form.isConnected());
        QCOMPARE(f.controls.connectButton->text(), QStringLiteral("Verbinden"));
        QVERIFY(!f.controls.writeButton->isEnabled() && !f.controls.readButton->isEnabled());
        QTest::qWait(300);   // further ticks do nothing
        QCOMPARE(image(f.form), startupImage());
        QCOMPARE(f.answers.texts(), QStringList{"BOARD  TMC262 virtual board  found"});

        // A later connect starts a new read, which completes.
        f.board->setPaced(false);
        f.connect();
        QVERIFY(f.waitIdle());
        QCOMPARE(hex(f.form.registerImage()[3]), hex(static_cast<int32_t>(f.board->word(3))));
    }
};

// Supplies a main that creates the application object the widgets need and runs the private slots
// as tests in the order they are declared. The moc file is included after it because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_MAIN(LinkTest)
#include "test_link.moc"
