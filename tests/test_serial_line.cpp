// The serial port layer against a real pseudo-terminal: the virtual board
// sits on the master side, SerialLine opens the slave like a serial port.

#include "link/serial_line.h"
#include "virtual_board.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using virtualboard::Fault;
using virtualboard::FaultMode;
using virtualboard::VirtualBoard;

namespace {

QByteArray Bytes(const std::string &text)
{
    return QByteArray::fromStdString(text);
}

// Every line until the line stays silent for quietMs.
QByteArrayList ReadUntilQuiet(SerialLine &serial, int quietMs)
{
    QByteArrayList lines;
    for (;;) {
        const QByteArray line = serial.RecvString(quietMs);
        if (serial.LastError() != ErrNone)
            return lines;
        lines << line;
    }
}

// The slave side opened plainly, no serial port layer in between: what the
// board puts on the line, byte for byte, and whether the line is still there.
class RawLine
{
public:
    explicit RawLine(const QString &path)
        : m_fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~RawLine()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawLine(const RawLine &) = delete;
    RawLine &operator=(const RawLine &) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    void Write(const QByteArray &bytes)
    {
        QCOMPARE(::write(m_fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
    // Everything that arrives within ms, or until the line ends (end of
    // file or an error, as after a hang-up) or the bytes end with `until`.
    QByteArray Read(int ms, const QByteArray &until = {})
    {
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        while (!m_ended && clock.elapsed() < ms && (until.isEmpty() || !bytes.endsWith(until))) {
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, int(std::max<qint64>(ms - clock.elapsed(), 0))) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, n);
            else if (n == 0 || errno != EAGAIN)
                m_ended = true;
        }
        return bytes;
    }
    bool Ended() const { return m_ended; }

private:
    int m_fd;
    bool m_ended = false;
};

QByteArrayList Lines(QByteArray bytes)
{
    QByteArrayList lines = bytes.split('\n');
    for (QByteArray &line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool IsNmeaSentence(const QByteArray &line)
{
    // "$" body "*" two hex digits: the exclusive or of the body's bytes.
    const qsizetype star = line.lastIndexOf('*');
    if (!line.startsWith('$') || star < 0 || star + 3 != line.size())
        return false;
    unsigned sum = 0;
    for (qsizetype i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(line[i]);
    return line.mid(star + 1) == QByteArray::number(sum, 16).rightJustified(2, '0').toUpper();
}

} // namespace

class TestBlockSerial : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<VirtualBoard> m_board;
    std::unique_ptr<SerialLine> m_serial;

    QString SlavePath() const { return QString::fromStdString(m_board->SlavePath()); }

private slots:
    void init()
    {
        m_board = std::make_unique<VirtualBoard>();
        QVERIFY2(m_board->Start(), m_board->Error().c_str());
        m_serial = std::make_unique<SerialLine>();
        m_serial->Connect(SlavePath());
        // A pseudo-terminal refuses DTR and RTS; the connect must not fail for it.
        QVERIFY2(m_serial->LastError() == ErrNone, qPrintable(m_serial->ErrorText()));
        QVERIFY(m_serial->IsOpen());
        m_serial->Config(9600, 8, 'N', 0, false, false);
        QCOMPARE(m_serial->LastError(), ErrNone);
    }

    void cleanup()
    {
        m_serial.reset();
        m_board.reset();
    }

    // ---- framing -------------------------------------------------------

    void framing_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");   // sent 150 ms apart
        QTest::addColumn<QByteArrayList>("lines");
        QTest::newRow("CR LF split across reads") << QByteArrayList{"abc\r", "\ndef\r\n"}
                                                  << QByteArrayList{"abc", "def"};
        QTest::newRow("bare CR and bare LF stay") << QByteArrayList{"a\rb\nc\r\n"}
                                                  << QByteArrayList{"a\rb\nc"};
        QTest::newRow("LF CR is no line end") << QByteArrayList{"x\n\r", "y\r\n"}
                                              << QByteArrayList{"x\n\ry"};
        QTest::newRow("CR before CR LF stays") << QByteArrayList{"x\r\r", "\n"} << QByteArrayList{"x\r"};
        QTest::newRow("empty line") << QByteArrayList{"\r\n"} << QByteArrayList{""};
        QTest::newRow("two lines in one chunk") << QByteArrayList{"one\r\ntwo\r\n"}
                                                << QByteArrayList{"one", "two"};
        QTest::newRow("a line of the longest length in pieces")
            << QByteArrayList{QByteArray(MAX_LINE_BYTES - 100, 'a'), QByteArray(100, 'b') + "\r\nend\r\n"}
            << QByteArrayList{QByteArray(MAX_LINE_BYTES - 100, 'a') + QByteArray(100, 'b'), "end"};
        // A longer line is cut; the rest of it goes, up to its CR LF, even
        // when that pair is split across reads.
        QTest::newRow("a longer line is cut")
            << QByteArrayList{QByteArray(30000, 'a'), QByteArray(30000, 'b') + "\r", "\nend\r\n"}
            << QByteArrayList{QByteArray(MAX_LINE_BYTES, 'a'), "end"};
        QTest::newRow("one byte too long")
            << QByteArrayList{QByteArray(MAX_LINE_BYTES, 'a') + "b\r\nend\r\n"}
            << QByteArrayList{QByteArray(MAX_LINE_BYTES, 'a'), "end"};
    }

    void framing()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QByteArrayList, lines);
        for (qsizetype i = 0; i < pieces.size(); ++i)
            m_board->Push(pieces[i].toStdString(), i == 0 ? 0 : 150);
        for (const QByteArray &expected : lines) {
            QCOMPARE(m_serial->RecvString(1000), expected);
            QCOMPARE(m_serial->LastError(), ErrNone);
        }
        QCOMPARE(m_serial->RecvString(50), QByteArray());
        QCOMPARE(m_serial->LastError(), ErrTimeout);
    }

    void completeLineInBufferNeedsNoWait()
    {
        m_board->Push("one\r\ntwo\r\n");
        QCOMPARE(m_serial->RecvString(1000), QByteArray("one"));
        // "two" has arrived already: even a zero time-out hands it out.
        QCOMPARE(m_serial->RecvString(0), QByteArray("two"));
        QCOMPARE(m_serial->LastError(), ErrNone);
    }

    // ---- time-out ------------------------------------------------------

    void timeoutKeepsPartialLine()
    {
        m_board->Push("par");
        QElapsedTimer clock;
        clock.start();
        // When "par" comes after the receive began, the silence after it
        // ends in the next receive.
        QCOMPARE(m_serial->RecvString(300), QByteArray());
        if (m_serial->LastError() == ErrLinePending)
            QCOMPARE(m_serial->RecvString(300), QByteArray());
        QCOMPARE(m_serial->LastError(), ErrTimeout);
        QVERIFY(!m_serial->ErrorText().isEmpty());
        QVERIFY2(clock.elapsed() >= 290, qPrintable(QString::number(clock.elapsed())));
        m_board->Push("tial\r\n");
        QCOMPARE(m_serial->RecvString(1000), QByteArray("partial"));
        QCOMPARE(m_serial->LastError(), ErrNone);
    }

    void timeoutCountsSilenceNotTotalTime()
    {
        // 1.2 s in all, never more than 0.4 s of silence, against 0.6 s: no
        // receive blocks longer than 0.6 s, and the line still comes whole.
        m_board->Push("a");
        m_board->Push("b", 400);
        m_board->Push("c", 400);
        m_board->Push("\r\n", 400);
        QByteArray line = m_serial->RecvString(600);
        int pending = 0;
        while (m_serial->LastError() == ErrLinePending && pending < 10) {
            ++pending;
            line = m_serial->RecvString(600);
        }
        QCOMPARE(line, QByteArray("abc"));
        QCOMPARE(m_serial->LastError(), ErrNone);
        QVERIFY(pending >= 1);
    }

    void aStreamWithoutLineEndsIsCutLikeALine()
    {
        // Bytes that never end a line: each receive gives up within its
        // time-out or hands out a cut line, and the memory held stays bounded.
        std::string stream(200000, 'x');
        m_board->Push(stream);
        QByteArrayList lines;
        for (int i = 0; i < 200; ++i) {
            const QByteArray line = m_serial->RecvString(300);
            QVERIFY(m_serial->BufferedBytes() <= MAX_BUFFERED_BYTES);
            if (m_serial->LastError() == ErrTimeout)
                break;   // the stream is over
            QVERIFY(m_serial->LastError() == ErrNone || m_serial->LastError() == ErrLinePending);
            if (m_serial->LastError() == ErrNone)
                lines << line;
        }
        // Only the first cut of the stream is a line; the rest of it is dropped.
        m_board->Push("\r\nnext\r\n");
        for (int i = 0; i < 20 && lines.size() < 2; ++i) {
            const QByteArray line = m_serial->RecvString(300);
            if (m_serial->LastError() == ErrNone)
                lines << line;
        }
        QCOMPARE(lines, (QByteArrayList{QByteArray(MAX_LINE_BYTES, 'x'), "next"}));
    }

    void lineInTwoPiecesIsOneLine()
    {
        // The board cuts its reply line in two, 700 ms apart.
        m_board->SetReadScript({"ID:split", "OK"});
        m_board->SetFault({FaultMode::SplitLine, 0, 700, 4});
        m_serial->SendString("#\r");
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_serial->RecvString(1000), QByteArray("ID:split"));
        QCOMPARE(m_serial->LastError(), ErrNone);
        QVERIFY(clock.elapsed() >= 650);
        QCOMPARE(m_serial->RecvString(1000), QByteArray("OK"));
    }

    // ---- purge and errors ------------------------------------------------

    void purgeDropsPartialLine()
    {
        m_board->Push("stale");
        QCOMPARE(m_serial->RecvString(200), QByteArray());   // "stale" now held by the object
        m_board->Push("more");                                // left in the system's queue
        QVERIFY(m_board->WaitUntilSent(1000));
        QTest::qSleep(100);
        m_serial->Purge();
        QCOMPARE(m_serial->LastError(), ErrNone);
        m_board->Push("fresh\r\n");
        QCOMPARE(m_serial->RecvString(1000), QByteArray("fresh"));
    }

    void lostBoardIsNoticedNotATimeout()
    {
        // The master side going away is what an unplugged adapter looks like.
        m_board->Push("half");
        QCOMPARE(m_serial->RecvString(200), QByteArray());
        m_board->Stop();
        QCOMPARE(m_serial->RecvString(2000), QByteArray());
        QCOMPARE(m_serial->LastError(), ErrLost);
        QVERIFY(!m_serial->ErrorText().isEmpty());
        // The port is closed at once, and stays lost.
        QVERIFY(m_serial->Lost());
        QVERIFY(!m_serial->IsOpen());
        m_serial->SendString("#\r");
        QCOMPARE(m_serial->LastError(), ErrLost);
    }

    void lostBoardIsNoticedWhileIdle()
    {
        // Nobody receives: the port's own report that the device is gone
        // closes it and runs the handler once.
        int lost = 0;
        m_serial->SetLostHandler([&] { ++lost; });
        m_board->Stop();
        QTRY_COMPARE_WITH_TIMEOUT(lost, 1, 3000);
        QVERIFY(m_serial->Lost());
        QVERIFY(!m_serial->IsOpen());
        QTest::qWait(200);
        QCOMPARE(lost, 1);
    }

    // Each on a port that has not failed before.
    void operationsOnClosedPortFail()
    {
        const std::function<void(SerialLine &)> operations[] = {
            [](SerialLine &p) { p.Config(9600, 8, 'N', 0, false, false); },
            [](SerialLine &p) { p.SendString("#\r"); },
            [](SerialLine &p) { QCOMPARE(p.RecvString(10), QByteArray()); },
            [](SerialLine &p) { p.Purge(); },
        };
        for (const auto &operation : operations) {
            SerialLine closed;
            QCOMPARE(closed.LastError(), ErrNone);
            operation(closed);
            QCOMPARE(closed.LastError(), ErrNotOpen);
        }
    }

    // What counts as "the device is gone": the system's word on the line
    // (hung up, in error, no longer a descriptor), seen on real descriptors,
    // and which port errors ask for it.
    void goneLines()
    {
        int pipeEnds[2];
        QCOMPARE(::pipe(pipeEnds), 0);
        QVERIFY(!LineHungUp(pipeEnds[0]));
        QVERIFY(!LineHungUp(pipeEnds[1]));
        ::close(pipeEnds[1]);
        QVERIFY(LineHungUp(pipeEnds[0]));   // POLLHUP
        ::close(pipeEnds[0]);
        QVERIFY(LineHungUp(pipeEnds[0]));   // POLLNVAL: no longer open
        QCOMPARE(::pipe(pipeEnds), 0);
        ::close(pipeEnds[0]);
        QVERIFY(LineHungUp(pipeEnds[1]));   // POLLERR: nobody reads
        ::close(pipeEnds[1]);

        // The board's side of the pseudo-terminal closing hangs the line up.
        VirtualBoard board;
        QVERIFY(board.Start());
        RawLine line(QString::fromStdString(board.SlavePath()));
        QVERIFY(line.IsOpen());
        const int fd = ::open(board.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QVERIFY(!LineHungUp(fd));
        QVERIFY(!PortErrorMeansGone(QSerialPort::ReadError, fd));
        QVERIFY(PortErrorMeansGone(QSerialPort::ResourceError, fd));
        board.Stop();
        QVERIFY(LineHungUp(fd));
        QVERIFY(PortErrorMeansGone(QSerialPort::ReadError, fd));
        QVERIFY(PortErrorMeansGone(QSerialPort::WriteError, fd));
        QVERIFY(!PortErrorMeansGone(QSerialPort::TimeoutError, fd));
        QVERIFY(!PortErrorMeansGone(QSerialPort::PermissionError, fd));
        QVERIFY(!PortErrorMeansGone(QSerialPort::ReadError, -1));
        ::close(fd);
    }

    // DTR and RTS go on while connected and off at the release; with
    // hardware flow control the port drives RTS itself.
    void modemLines()
    {
        VirtualBoard board;
        QVERIFY(board.Start());
        QStringList switched;
        SerialLine port;
        port.SetModemLineWriter([&](SerialLine::ModemLine line, bool on) {
            switched << QString(line == SerialLine::ModemLine::DTR ? "DTR" : "RTS") + (on ? "+" : "-");
            return true;
        });
        port.Connect(QString::fromStdString(board.SlavePath()));
        QCOMPARE(port.LastError(), ErrNone);
        QCOMPARE(switched, (QStringList{"DTR+", "RTS+"}));
        switched.clear();
        port.Config(9600, 8, 'N', 0, false, false);
        QCOMPARE(switched, (QStringList{"DTR+", "RTS+"}));
        switched.clear();
        port.Connect(QString());   // released
        QCOMPARE(switched, (QStringList{"DTR-", "RTS-"}));

        switched.clear();
        port.Connect(QString::fromStdString(board.SlavePath()));
        port.Config(9600, 8, 'N', 0, false, true);
        QCOMPARE(port.LastError(), ErrNone);
        switched.clear();
        port.Config(9600, 8, 'N', 0, false, true);
        QCOMPARE(switched, QStringList{"DTR+"});
        switched.clear();
        port.Connect(QString());
        QCOMPARE(switched, QStringList{"DTR-"});

        // A line that cannot be set fails the connect.
        port.SetModemLineWriter([](SerialLine::ModemLine line, bool) { return line != SerialLine::ModemLine::RTS; });
        port.Connect(QString::fromStdString(board.SlavePath()));
        QCOMPARE(port.LastError(), ErrPortError);
        QVERIFY2(port.ErrorText().contains("RTS"), qPrintable(port.ErrorText()));
        QVERIFY(!port.IsOpen());
    }

    // ---- connect and line settings ---------------------------------------

    void connectFailsAndStaysClosed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QString("  ");
        QTest::newRow("missing device path") << QString("/dev/no-such-serial-device");
        QTest::newRow("missing bare name") << QString("ttyNoSuchPort97");
    }

    void connectFailsAndStaysClosed()
    {
        QFETCH(QString, name);
        // The fixture's object was open: a failed connect leaves it closed.
        m_serial->Connect(name);
        QVERIFY(m_serial->LastError() != ErrNone);
        QVERIFY(!m_serial->ErrorText().isEmpty());
        QVERIFY(!m_serial->IsOpen());
        SerialLine fresh;
        fresh.Connect(name);
        QVERIFY(fresh.LastError() != ErrNone);
        QVERIFY(!fresh.IsOpen());
    }

    void connectRefusesPortOpenElsewhere()
    {
        const QString path = SlavePath();
        SerialLine second;
        second.Connect(path);
        QVERIFY(second.LastError() != ErrNone);
        QVERIFY(!second.IsOpen());
        QCOMPARE(second.LastOpenProblem(), SerialLine::OpenProblem::InUse);
        QCOMPARE(second.ErrorText(), path + QStringLiteral(": another program holds the port"));

        // The same device under another name; lock files go by name, and
        // TIOCEXCL does not stop root.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath("board");
        QVERIFY(QFile::link(path, link));
        second.Connect(link);
        QVERIFY(second.LastError() != ErrNone);
        QVERIFY(!second.IsOpen());

        // The holder is undisturbed.
        m_serial->SendString("#\r");
        QVERIFY(m_serial->RecvString(1000).startsWith("ID:"));

        // Its release frees the port.
        m_serial.reset();
        second.Connect(path);
        QCOMPARE(second.LastError(), ErrNone);
        second.Connect(QString());
        QVERIFY(!second.IsOpen());

        // A plain QSerialPort of the same process counts too.
        QSerialPort other;
        other.setPortName(path);
        QVERIFY(other.open(QIODevice::ReadWrite));
        second.Connect(path);
        QVERIFY(second.LastError() != ErrNone);
        QVERIFY(!second.IsOpen());
        other.close();
        second.Connect(path);
        QCOMPARE(second.LastError(), ErrNone);
    }

    void config_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("bits");
        QTest::addColumn<char>("parity");
        QTest::addColumn<int>("stop");
        QTest::addColumn<bool>("soft");
        QTest::addColumn<bool>("hard");
        QTest::addColumn<bool>("accepted");
        // A pseudo-terminal keeps 8 data bits without parity whatever is
        // asked, and QSerialPort reads the settings back: only those are
        // accepted here.
        QTest::newRow("9600 8N1") << 9600 << 8 << 'N' << 0 << false << false << true;
        QTest::newRow("lower-case n, 1.5 stop") << 19200 << 8 << 'n' << 1 << false << false << true;
        QTest::newRow("two stop, soft flow") << 9600 << 8 << 'N' << 2 << true << false << true;
        QTest::newRow("hard flow") << 9600 << 8 << 'N' << 0 << false << true << true;
        QTest::newRow("both flows") << 115200 << 8 << 'N' << 0 << true << true << true;
        QTest::newRow("unknown parity") << 9600 << 8 << 'X' << 0 << false << false << false;
        QTest::newRow("unknown stop code") << 9600 << 8 << 'N' << 3 << false << false << false;
        QTest::newRow("nine data bits") << 9600 << 9 << 'N' << 0 << false << false << false;
        QTest::newRow("zero baud") << 0 << 8 << 'N' << 0 << false << false << false;
    }

    void config()
    {
        QFETCH(int, baud);
        QFETCH(int, bits);
        QFETCH(char, parity);
        QFETCH(int, stop);
        QFETCH(bool, soft);
        QFETCH(bool, hard);
        QFETCH(bool, accepted);
        m_serial->Config(baud, bits, parity, stop, soft, hard);
        QVERIFY2((m_serial->LastError() == ErrNone) == accepted, qPrintable(m_serial->ErrorText()));
        QVERIFY(m_serial->IsOpen());
    }

    // ---- names -----------------------------------------------------------

    void serialDevicePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("path");
        QTest::newRow("bare name") << "ttyUSB0" << false << "/dev/ttyUSB0";
        QTest::newRow("absolute path") << "/dev/pts/3" << false << "/dev/pts/3";
        QTest::newRow("relative path") << "./port" << false << "./port";
        QTest::newRow("COM on Unix") << "COM3" << false << "/dev/COM3";
        QTest::newRow("COM3") << "COM3" << true << "\\\\.\\COM3";
        QTest::newRow("lower case") << "com12" << true << "\\\\.\\COM12";
        QTest::newRow("mixed case") << "Com7" << true << "\\\\.\\COM7";
        QTest::newRow("COM0") << "COM0" << true << "COM0";
        QTest::newRow("no number") << "COM" << true << "COM";
        QTest::newRow("not a number") << "COM1a" << true << "COM1a";
        QTest::newRow("sign") << "COM+1" << true << "COM+1";
        QTest::newRow("device path") << "\\\\.\\COM4" << true << "\\\\.\\COM4";
        QTest::newRow("other name") << "ttyUSB0" << true << "ttyUSB0";
    }

    void serialDevicePath()
    {
        QFETCH(QString, name);
        QFETCH(bool, windows);
        QFETCH(QString, path);
        QCOMPARE(SerialDevicePathFor(name, windows), path);
#ifdef Q_OS_WIN
        const bool here = true;
#else
        const bool here = false;
#endif
        if (windows == here)
            QCOMPARE(SerialDevicePath(name), path);
    }

    void portNameSource()
    {
        SetSerialPortNameSource([] { return QStringLiteral("ttyUSB0,ttyS0"); });
        QCOMPARE(GetSerialPortNames(), QStringLiteral("ttyUSB0,ttyS0"));
        SetSerialPortNameSource({});
        QStringList system;
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            system << info.portName();
        QCOMPARE(GetSerialPortNames(), system.join(','));
    }

    // ---- the virtual board itself ------------------------------------------

    void boardProtocol()
    {
        m_board->SetId("Board 7");
        m_board->SetResistor("0.15");
        m_board->SetWords({0x080180, 0x0D001F, 0x0EF010, 0x000004, 0x0A8202, 0xABCDE});
        m_serial->SendString("#\r");
        QCOMPARE(ReadUntilQuiet(*m_serial, 300),
                 (QByteArrayList{"ID:Board 7", "RS:0.15", "#0:080180", "#1:0D001F", "#2:0EF010", "#3:000004",
                                 "#4:0A8202", "#5:0ABCDE", "OK"}));

        m_board->ClearRecord();
        m_serial->SendString("ID=\x02New name\r");
        m_serial->SendString("RS=0.22\r");
        m_serial->SendString("#9=1\r");        // no such word: ignored
        m_serial->SendString("#3=0abcde\r");
        QCOMPARE(ReadUntilQuiet(*m_serial, 300), (QByteArrayList{"stored new driver setting", "OK"}));
        QCOMPARE(m_board->Id(), std::string("New name"));
        QCOMPARE(m_board->Resistor(), std::string("0.22"));
        QCOMPARE(m_board->Word(3), 0x0ABCDEu);
        const auto commands = m_board->Commands();
        QCOMPARE(commands.size(), size_t(4));
        QCOMPARE(Bytes(commands[0].bytes), QByteArray("ID=\x02New name\r"));
        QCOMPARE(Bytes(commands[3].bytes), QByteArray("#3=0abcde\r"));
        QCOMPARE(Bytes(m_board->RawReceived()), QByteArray("ID=\x02New name\rRS=0.22\r#9=1\r#3=0abcde\r"));
    }

    void boardRecordsPauses()
    {
        m_serial->SendString("RS=1\r");
        QTest::qSleep(200);
        m_serial->SendString("RS=2\r");
        QVERIFY(m_board->WaitForCommands(2, 1000));
        const auto commands = m_board->Commands();
        QVERIFY(commands[1].ms - commands[0].ms >= 100);
        QVERIFY(!m_board->WaitForCommands(3, 50));
    }

    void boardFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArrayList>("lines");
        const QByteArrayList normal{"ID:B", "RS:0.1", "#0:000001", "#1:000002", "#2:000003",
                                    "#3:000004", "#4:000005", "#5:000006", "OK"};
        auto with = [&](qsizetype at, const QByteArray &line) {
            QByteArrayList lines = normal;
            lines[at] = line;
            return lines;
        };
        QByteArrayList extra = normal;
        extra.insert(8, "#6:000000");
        QByteArrayList garbage;
        for (qsizetype i = 0; i < normal.size(); ++i) {
            garbage << normal[i];
            if (i + 1 < normal.size())
                garbage << virtualboard::kGarbageLines[size_t(i) % virtualboard::kGarbageLines.size()];
        }
        QTest::newRow("none") << "none" << normal;
        QTest::newRow("silent") << "silent" << QByteArrayList{};
        QTest::newRow("stop-after") << "stop-after=3" << normal.mid(0, 3);
        QTest::newRow("unannounced ok") << "unannounced-ok" << QByteArrayList{"OK"};
        QTest::newRow("extra register") << "extra-register" << extra;
        QTest::newRow("garbage") << "garbage" << garbage;
        QTest::newRow("lower-case ok") << "lower-ok" << with(8, "ok");
        QTest::newRow("bad hex") << "bad-hex=2" << with(4, "#2:XYZ003");
        QTest::newRow("bad hex, longer value") << "bad-hex=2:20" << with(4, "#2:XYZXYZXYZXYZXYZXYZXY");
        QTest::newRow("split, CR apart from LF") << "split=1:7:150" << normal;
    }

    void boardFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArrayList, lines);
        Fault parsed;
        QVERIFY(virtualboard::ParseFault(fault.toStdString(), parsed));
        m_board->SetFault(parsed);
        m_board->SetId("B");
        m_board->SetResistor("0.1");
        m_board->SetWords({1, 2, 3, 4, 5, 6});
        m_serial->SendString("#\r");
        QCOMPARE(ReadUntilQuiet(*m_serial, 400), lines);
        if (parsed.mode == FaultMode::StopAfter) {
            // The count runs over all replies: nothing comes any more.
            m_serial->SendString("#\r");
            QCOMPARE(ReadUntilQuiet(*m_serial, 200), QByteArrayList{});
        }
    }

    void boardParsesOptions()
    {
        Fault fault;
        QVERIFY(virtualboard::ParseFault("split=2", fault));
        QCOMPARE(fault.mode, FaultMode::SplitLine);
        QCOMPARE(fault.count, 2);
        QCOMPARE(fault.pauseMs, 700);
        QCOMPARE(fault.splitAt, -1);
        for (const char *bad : {"", "stop-after", "stop-after=x", "split=1:2:3:4", "silent=1", "loud"})
            QVERIFY2(!virtualboard::ParseFault(bad, fault), bad);
        std::array<std::uint32_t, virtualboard::kWords> words{};
        QVERIFY(virtualboard::ParseWords("080180,0D0005,e0000,0,A,fffff", words));
        QCOMPARE(words[2], 0xE0000u);
        QCOMPARE(words[5], 0xFFFFFu);
        QVERIFY(virtualboard::ParseWords("1,2,3,4,5,FF0A0000", words));   // words taken over from a read
        QCOMPARE(words[5], 0xFF0A0000u);
        for (const char *bad : {"1,2,3,4,5", "1,2,3,4,5,6,7", "1,2,3,4,5,G", "1,2,3,4,5,123456789", "1,,3,4,5,6"})
            QVERIFY2(!virtualboard::ParseWords(bad, words), bad);
    }

    void boardParsesNewFaults_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<int>("size");
        auto row = [](const char *text, FaultMode mode, int count, double rate, int period, int after, int size) {
            QTest::newRow(text) << text << true << int(mode) << count << rate << period << after << size;
        };
        row("id-flood=10", FaultMode::IdFlood, 0, 0, 10, -1, -1);
        row("bad-number-flood=5:0", FaultMode::BadNumberFlood, 0, 0, 5, 0, -1);
        row("chatty=1000000", FaultMode::Chatty, 0, 1e6, 0, -1, -1);
        row("chatty=960:2000", FaultMode::Chatty, 0, 960, 0, 2000, -1);
        row("no-crlf=1.2", FaultMode::NoLineEnd, 0, 1.2, 0, -1, -1);
        row("unplug=0", FaultMode::Unplug, 0, 0, 0, -1, -1);
        row("unplug-idle=500", FaultMode::UnplugIdle, 0, 0, 500, -1, -1);
        row("bad-hex=0:1000000", FaultMode::BadHex, 0, 0, 0, -1, 1000000);
        for (const char *bad : {"id-flood", "id-flood=0", "id-flood=5:", "id-flood=5:-1", "id-flood=1:2:3", "chatty=0",
                                "chatty=-5", "chatty=1e6", "chatty=nan", "no-crlf=", "unplug", "unplug=-1",
                                "unplug-idle=0", "bad-hex=1:0", "bad-hex=1:x", "bad-hex=1:2:3"})
            QTest::newRow(bad) << bad << false << 0 << 0 << 0.0 << 0 << 0 << 0;
    }

    void boardParsesNewFaults()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        Fault fault;
        QCOMPARE(virtualboard::ParseFault(text.toStdString(), fault), valid);
        if (!valid) {
            QCOMPARE(fault.mode, FaultMode::None);   // left as it was
            return;
        }
        QTEST(int(fault.mode), "mode");
        QTEST(fault.count, "count");
        QTEST(fault.rate, "rate");
        QTEST(fault.periodMs, "periodMs");
        QTEST(fault.afterMs, "afterMs");
        QTEST(fault.size, "size");
    }

    void boardParsesEscapedBytes()
    {
        std::string bytes;
        QVERIFY(virtualboard::ParseEscapedBytes("Achse \\xe4 \\xFF\\xfe\\\\x", bytes));
        QCOMPARE(Bytes(bytes), QByteArray("Achse \xe4 \xff\xfe\\x"));
        QVERIFY(virtualboard::ParseEscapedBytes("", bytes));
        QCOMPARE(bytes, std::string());
        for (const char *bad : {"\\", "\\x4", "\\xG0", "\\n", "a\\"})
            QVERIFY2(!virtualboard::ParseEscapedBytes(bad, bytes), bad);
    }

    // Streams come asked or not, on and on; a flood in place of the reply,
    // a chatty device between whole reply lines.
    void boardStreams_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("kind");   // "ID", "number" or "nmea"
        QTest::newRow("ID flood") << "id-flood=20" << QByteArray("ID");
        QTest::newRow("bad number flood from the read request") << "bad-number-flood=20:0" << QByteArray("number");
        QTest::newRow("chatty") << "chatty=20000" << QByteArray("nmea");
        QTest::newRow("chatty from the read request") << "chatty=20000:0" << QByteArray("nmea");
    }

    void boardStreams()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, kind);
        m_serial.reset();
        Fault parsed;
        QVERIFY(virtualboard::ParseFault(fault.toStdString(), parsed));
        m_board->SetId("B");
        m_board->SetFault(parsed);
        RawLine line(SlavePath());
        QVERIFY(line.IsOpen());
        const QByteArray unasked = line.Read(200);
        QVERIFY2(parsed.afterMs < 0 ? !unasked.isEmpty() : unasked.isEmpty(), unasked.left(80).constData());
        line.Write("#\r");
        const QByteArrayList lines = Lines(unasked + line.Read(400));
        const auto isStreamLine = [&](const QByteArray &l) {
            return kind == "ID"       ? l == "ID:B"
                   : kind == "number" ? l == virtualboard::kBadNumberLine
                                      : IsNmeaSentence(l);
        };
        // Without the stream lines, the reply is left whole and in order;
        // a flood leaves nothing.
        QByteArrayList rest;
        for (const QByteArray &l : lines)
            if (!isStreamLine(l))
                rest << l;
        const QByteArrayList reply{"ID:B", "RS:0.15", "#0:080180", "#1:0D001F", "#2:0EF010", "#3:000004",
                                   "#4:0A8202", "#5:0D0005", "OK"};
        QCOMPARE(rest, kind == "nmea" ? reply : QByteArrayList{});
        // On and on, also once the reply is over.
        const QByteArrayList afterReply = lines.mid(lines.indexOf("OK") + 1);
        QVERIFY(afterReply.size() > 3);
        QVERIFY(std::all_of(afterReply.begin(), afterReply.end(), isStreamLine));
    }

    void boardStreamWithoutLineEnd()
    {
        m_serial.reset();
        Fault fault;
        QVERIFY(virtualboard::ParseFault("no-crlf=50000", fault));
        m_board->SetFault(fault);
        RawLine line(SlavePath());
        QVERIFY(!line.Read(100).isEmpty());   // unasked
        line.Write("#\r");                   // and no reply comes in between
        const QByteArray bytes = line.Read(300);
        QVERIFY(bytes.size() > 100);
        for (char c : bytes)
            QVERIFY2(c >= 'a' && c <= 'z', qPrintable(QString::number(int(c))));
    }

    void boardHugeBadLine()
    {
        m_serial.reset();
        Fault fault;
        QVERIFY(virtualboard::ParseFault("bad-hex=0:1000000", fault));
        m_board->SetFault(fault);
        RawLine line(SlavePath());
        line.Write("#\r");
        const QByteArrayList lines = Lines(line.Read(5000, "OK\r\n"));
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines[2].size(), 3 + 1'000'000);
        QVERIFY(lines[2].startsWith("#0:"));
        QVERIFY(std::none_of(lines[2].begin() + 3, lines[2].end(),
                             [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }));
        QCOMPARE(lines[3], QByteArray("#1:0D001F"));
    }

    // The board closes its end as an unplugged adapter: the host reads what
    // was sent before, then the line ends, and the device is gone.
    void boardUnplugs_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("lines");
        QTest::newRow("mid-read") << "unplug=3" << 3;
        QTest::newRow("at the end of a reply") << "unplug=9" << 9;
        QTest::newRow("idle") << "unplug-idle=150" << 9;
    }

    void boardUnplugs()
    {
        QFETCH(QString, fault);
        QFETCH(int, lines);
        m_serial.reset();
        Fault parsed;
        QVERIFY(virtualboard::ParseFault(fault.toStdString(), parsed));
        m_board->SetFault(parsed);
        RawLine line(SlavePath());
        QVERIFY(line.IsOpen());
        QVERIFY(m_board->Running());
        line.Write("#\r");
        const QByteArrayList received = Lines(line.Read(3000));
        QVERIFY(line.Ended());
        QCOMPARE(received.size(), lines);
        QCOMPARE(received.first(), QByteArray("ID:TMC262 virtual board"));
        QVERIFY(m_board->Unplugged());
        QVERIFY(!m_board->Running());
        QVERIFY(m_board->WaitUntilSent(0));
        QVERIFY(!RawLine(SlavePath()).IsOpen());
        QCOMPARE(m_board->Commands().size(), size_t(1));
    }

    void boardProgramUnplugsOnSignal()
    {
        QProcess program;
        program.start(QStringLiteral(VIRTUAL_BOARD_PROGRAM), {"--id-bytes", "Achse \\xe4 \\xff\\xfe"});
        QVERIFY(program.waitForStarted(5000));
        QVERIFY(program.waitForReadyRead(5000));
        const QString path = QString::fromLocal8Bit(program.readLine()).trimmed();
        RawLine line(path);
        QVERIFY(line.IsOpen());
        line.Write("#\r");
        const QByteArrayList lines = Lines(line.Read(3000, "OK\r\n"));
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.first(), QByteArray("ID:Achse \xe4 \xff\xfe"));
        QCOMPARE(::kill(pid_t(program.processId()), SIGUSR1), 0);
        QCOMPARE(line.Read(3000), QByteArray());
        QVERIFY(line.Ended());
        QCOMPARE(program.state(), QProcess::Running);   // gone from the line, not ended
        program.closeWriteChannel();
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    void pacedBoardKeepsTheWireRate()
    {
        m_board->SetPaced(true);
        m_serial->SendString("#\r");
        QElapsedTimer clock;
        clock.start();
        const QByteArrayList lines = ReadUntilQuiet(*m_serial, 300);
        QCOMPARE(lines.size(), 9);
        QVERIFY(m_board->WaitUntilSent(1000));
        const qint64 bytes = qint64(m_board->RawSent().size());
        // At least 10 bit times per byte at 9600 baud, less a little slack.
        QVERIFY2(clock.elapsed() - 300 >= bytes * 10 * 1000 / 9600 - 5,
                 qPrintable(QStringLiteral("%1 bytes in %2 ms").arg(bytes).arg(clock.elapsed() - 300)));
    }

    void boardProgram()
    {
        QProcess program;
        program.start(QStringLiteral(VIRTUAL_BOARD_PROGRAM),
                      {"--id", "From program", "--words", "1,2,3,4,5,6", "--fault", "lower-ok"});
        QVERIFY(program.waitForStarted(5000));
        QVERIFY(program.waitForReadyRead(5000));
        const QString path = QString::fromLocal8Bit(program.readLine()).trimmed();
        QVERIFY(path.startsWith("/dev/"));
        SerialLine serial;
        serial.Connect(path);
        QCOMPARE(serial.LastError(), ErrNone);
        serial.SendString("#\r");
        const QByteArrayList lines = ReadUntilQuiet(serial, 300);
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.first(), QByteArray("ID:From program"));
        QCOMPARE(lines[7], QByteArray("#5:000006"));
        QCOMPARE(lines.last(), QByteArray("ok"));
        program.closeWriteChannel();   // stdin closed: the board ends
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // The line help2man reads for the manual page.
    void boardProgramVersion()
    {
        QProcess program;
        program.start(QStringLiteral(VIRTUAL_BOARD_PROGRAM), {"--version"});
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardOutput(), QByteArray("tmc262-virtual-board " PROJECT_VERSION "\n"));
    }
};

QTEST_GUILESS_MAIN(TestBlockSerial)
#include "test_serial_line.moc"
