// The serial port layer against a real pseudo-terminal: the virtual board
// sits on the master side, SerialLine opens the slave like a serial port.
// The line never waits: the tests run the event loop until what they need
// has arrived, with a deadline.

#include "link/board_session.h"
#include "link/line_transport.h"
#include "link/port_system.h"
#include "link/serial_line.h"
#include "support/recorded_events.h"
#include "support/wait_until.h"
#include "virtual_board.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QThread>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using virtualboard::Fault;
using virtualboard::FaultMode;
using virtualboard::VirtualBoard;

namespace {

// Carries the board's std::string values into QCOMPARE as QByteArray; the length goes along, so
// control bytes such as 0x02 survive.
QByteArray bytesOf(const std::string &text)
{
    return QByteArray::fromStdString(text);
}

qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}

// The next line that ends, taken as the board session takes it: the event
// loop runs until takeLine() hands one out. Nothing once the line has been
// silent for silenceMs, counted from its last byte (or from the call, when
// that came later), or once the device is gone.
std::optional<QByteArray> nextLine(SerialLine &serial, int silenceMs)
{
    const qint64 called = nowMs();
    QByteArray line;
    while (!serial.takeLine(line)) {
        if (serial.lost() || nowMs() - std::max(called, serial.lastActivityMs()) >= silenceMs)
            return std::nullopt;
        QTest::qWait(2);
    }
    return line;
}

// The same, with silence as an empty line.
QByteArray receiveLine(SerialLine &serial, int silenceMs)
{
    return nextLine(serial, silenceMs).value_or(QByteArray());
}

// Every line until the line stays silent for silenceMs.
QByteArrayList readUntilQuiet(SerialLine &serial, int silenceMs)
{
    QByteArrayList lines;
    while (const std::optional<QByteArray> line = nextLine(serial, silenceMs))
        lines << *line;
    return lines;
}

// The board's line, 9600 baud 8N1, as the board session sets it.
void setBoardLineSettings(SerialLine &serial, QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl)
{
    serial.setLineSettings(QSerialPort::Baud9600, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop,
                           flowControl);
}

// Sends the bytes and runs the event loop until the port has put them on
// the line.
bool sendAll(SerialLine &serial, const QByteArray &bytes)
{
    serial.sendString(bytes);
    return serial.lastError() == SerialLine::Error::NoError
           && waitUntil([&] { return serial.bytesToWrite() == 0; }, serial.drainLimitMs());
}

// Runs the event loop, taking the lines that end, until bytes of a line
// that has not ended are held; false when a line was handed out meanwhile.
bool waitUntilLineArriving(SerialLine &serial, int timeoutMs)
{
    bool handedOut = false;
    QByteArray line;
    const bool arriving = waitUntil(
        [&] {
            handedOut = serial.takeLine(line) || handedOut;
            return handedOut || serial.lineArriving();
        },
        timeoutMs);
    return arriving && !handedOut;
}

// The board sends the bytes, and the event loop runs until every one of
// them has reached the line object, none taken yet: the next takeLine()
// finds them as one read, after everything sent before.
bool pushRead(VirtualBoard &board, SerialLine &serial, const QByteArray &bytes)
{
    const qsizetype held = serial.bufferedBytes();
    board.push(bytes.toStdString());
    return waitUntil([&] { return serial.bufferedBytes() == held + bytes.size(); }, 5000);
}

// Every line that has ended, without waiting.
QByteArrayList takeLines(SerialLine &serial)
{
    QByteArrayList lines;
    QByteArray line;
    while (serial.takeLine(line))
        lines << line;
    return lines;
}

// The lines of a stream as the line rule has them, read in one piece: CR
// LF, LF or CR alone end a line; a line longer than MaxLineBytes is cut to
// that length and its rest dropped up to its end. `arriving`: bytes of a
// line that has not ended are left.
QByteArrayList linesByRule(const QByteArray &stream, bool *arriving)
{
    QByteArrayList lines;
    QByteArray line;
    bool cut = false;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const char c = stream[i];
        if (c == '\r' || c == '\n') {
            if (!cut)
                lines << line;
            line.clear();
            cut = false;
            if (c == '\r' && i + 1 < stream.size() && stream[i + 1] == '\n')
                ++i;
        } else if (!cut && line.size() == MaxLineBytes) {
            lines << line;
            line.clear();
            cut = true;
        } else if (!cut) {
            line += c;
        }
    }
    *arriving = !line.isEmpty();
    return lines;
}

// A stream of short lines, empty lines, every kind of line end and lines
// about as long as a line may be, cut into reads of random lengths, often
// between a CR and its LF.
QByteArrayList randomReads(QRandomGenerator &random)
{
    QByteArray stream;
    for (int part = random.bounded(1, 12); part > 0; --part) {
        switch (random.bounded(6)) {
        case 0: stream += '\r'; break;
        case 1: stream += '\n'; break;
        case 2: stream += "\r\n"; break;
        case 3: stream += QByteArray(MaxLineBytes + random.bounded(-2, 3), char('a' + random.bounded(26))); break;
        default:
            for (int n = random.bounded(21); n > 0; --n)
                stream += char(random.bounded(' ', '~' + 1));
        }
    }
    QList<qsizetype> cuts;
    for (int n = random.bounded(6); n > 0; --n) {
        const qsizetype pair = stream.indexOf("\r\n", random.bounded(stream.size()));
        cuts << (pair >= 0 && random.bounded(2) ? pair + 1 : random.bounded(stream.size() + 1));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts << stream.size();
    QByteArrayList reads;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        if (cut > from)
            reads << stream.mid(from, cut - from);
        from = std::max(from, cut);
    }
    return reads;
}

// The slave side opened plainly, no serial port layer in between: what the
// board puts on the line, byte for byte, and whether the line is still there.
class RawLine
{
public:
    // O_NOCTTY keeps the slave from becoming the test's controlling terminal, O_NONBLOCK lets
    // read() below come back with EAGAIN instead of hanging, and O_CLOEXEC keeps the descriptor
    // out of programs the tests start. A failed open shows in isOpen().
    explicit RawLine(const QString &path)
        : m_fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~RawLine()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The object owns its descriptor; a copy would close the same number twice, perhaps after it
    // had been given to something else.
    RawLine(const RawLine &) = delete;
    RawLine &operator=(const RawLine &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Expects the whole text to go out in one call. On failure QCOMPARE marks the test as failed
    // but returns from this function alone, so the calling test goes on.
    void write(const QByteArray &bytes)
    {
        QCOMPARE(::write(m_fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
    // Everything that arrives within ms, or until the line ends (end of
    // file or an error, as after a hang-up) or the bytes end with `until`.
    QByteArray read(int ms, const QByteArray &until = {})
    {
        // Once the line has ended, m_ended stays set and a further call returns empty at once. A
        // test can therefore read with a long limit after a hang-up without waiting for it.
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        while (!m_ended && clock.elapsed() < ms && (until.isEmpty() || !bytes.endsWith(until))) {
            // POLLIN is all that is asked for, yet poll reports a hang-up or an error as well; the
            // read that follows turns these into m_ended. The remaining time is clamped to 0
            // because the clock can pass ms after the loop's check, and a negative time-out would
            // make poll wait without limit.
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
    bool ended() const { return m_ended; }

private:
    int m_fd;
    bool m_ended = false;
};

// Waits without running the event loop: bytes that arrive stay in the
// system's queue, the port has not been told of them.
bool waitUntilTrue(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

// Splits at LF and takes one CR off each piece, so unlike SerialLine a bare LF ends a line here.
// "a\r\nb\r\n" splits into "a\r", "b\r" and "", which leaves "a" and "b"; the empty tail after the
// final LF is dropped. Bytes after the last LF stay as an unfinished last element.
QByteArrayList linesOf(QByteArray bytes)
{
    QByteArrayList lines = bytes.split('\n');
    for (QByteArray &line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A serial port whose purge fails, as a driver that refuses to flush its
// queues would; everything else is the port's own.
class PurgeRefusingPort : public LineTransport
{
public:
    explicit PurgeRefusingPort(const QString &path) : m_port(makeSerialPortTransport(path)) {}

    bool clear() override
    {
        m_refused = true;
        return false;
    }
    Error error() const override { return m_refused ? QSerialPort::UnknownError : m_port->error(); }
    QString errorString() const override { return m_refused ? QStringLiteral("purge refused") : m_port->errorString(); }
    void clearError() override
    {
        m_refused = false;
        m_port->clearError();
    }

    bool open() override { return m_port->open(); }
    SerialLine::OpenProblem openProblem() const override { return m_port->openProblem(); }
    void close() override { m_port->close(); }
    bool isOpen() const override { return m_port->isOpen(); }
    void setErrorHandler(std::function<void(Error)> handler) override { m_port->setErrorHandler(std::move(handler)); }
    QObject *context() override { return m_port->context(); }
    qintptr handle() const override { return m_port->handle(); }
    bool setBaudRate(qint32 baud) override { return m_port->setBaudRate(baud); }
    qint32 baudRate() const override { return m_port->baudRate(); }
    bool setDataBits(QSerialPort::DataBits bits) override { return m_port->setDataBits(bits); }
    bool setParity(QSerialPort::Parity parity) override { return m_port->setParity(parity); }
    bool setStopBits(QSerialPort::StopBits stopBits) override { return m_port->setStopBits(stopBits); }
    bool setFlowControl(QSerialPort::FlowControl flow) override { return m_port->setFlowControl(flow); }
    QSerialPort::FlowControl flowControl() const override { return m_port->flowControl(); }
    bool setModemLine(SerialLine::ModemLine line, bool on) override { return m_port->setModemLine(line, on); }
    qint64 write(const QByteArray &data) override { return m_port->write(data); }
    qint64 bytesToWrite() const override { return m_port->bytesToWrite(); }
    QByteArray readAll() override { return m_port->readAll(); }
    qint64 bytesAvailable() const override { return m_port->bytesAvailable(); }
    void setReadyReadHandler(std::function<void()> handler) override { m_port->setReadyReadHandler(std::move(handler)); }
    void setBytesWrittenHandler(std::function<void()> handler) override
    {
        m_port->setBytesWrittenHandler(std::move(handler));
    }

private:
    std::unique_ptr<LineTransport> m_port;
    bool m_refused = false;
};

// The port name under which the board's pseudo-terminal refuses a purge.
const QString PurgeRefusedName = QStringLiteral("/dev/board-refusing-purge");

bool isNmeaSentence(const QByteArray &line)
{
    // "$" body "*" two hex digits: the exclusive or of the body's bytes.
    const qsizetype star = line.lastIndexOf('*');
    // The star must sit exactly three bytes before the end: in "$A*41" it is at index 2 and the
    // size is 5. This also means that no CR or LF may be left on the line.
    if (!line.startsWith('$') || star < 0 || star + 3 != line.size())
        return false;
    // The sum leaves out the "$" and the "*". For "$A*41" the body is "A", 0x41, which gives "41";
    // a sum of 5 is padded to "05". The digits must be upper case to match.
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

    // Asked from the board on each call, since a new board comes with each test.
    QString slavePath() const { return QString::fromStdString(m_board->slavePath()); }

private slots:
    void init()
    {
        m_board = std::make_unique<VirtualBoard>();
        QVERIFY2(m_board->start(), m_board->error().c_str());
        m_serial = std::make_unique<SerialLine>();
        m_serial->connect(slavePath());
        // A pseudo-terminal refuses DTR and RTS; the connect must not fail for it.
        QVERIFY2(m_serial->lastError() == SerialLine::Error::NoError, qPrintable(m_serial->errorText()));
        QVERIFY(m_serial->isOpen());
        setBoardLineSettings(*m_serial);
        QCOMPARE(m_serial->lastError(), SerialLine::Error::NoError);
    }

    // The port is released while the board still holds the other side. The other order would hang
    // the line up under an open SerialLine, which is what the lost-board tests do on purpose.
    void cleanup()
    {
        m_serial.reset();
        m_board.reset();
    }

    // ---- framing -------------------------------------------------------

    void framing_data()
    {
        QTest::addColumn<QByteArrayList>("reads");   // each arrives whole before the next
        QTest::addColumn<QByteArrayList>("lines");
        QTest::newRow("CR LF split across reads") << QByteArrayList{"abc\r", "\ndef\r\n"}
                                                  << QByteArrayList{"abc", "def"};
        QTest::newRow("CR LF, LF and CR alone end a line") << QByteArrayList{"a\r\nb\nc\rd\r\n"}
                                                           << QByteArrayList{"a", "b", "c", "d"};
        QTest::newRow("CR alone before text") << QByteArrayList{"one\rtwo\r\n"} << QByteArrayList{"one", "two"};
        QTest::newRow("CR alone at the end of a read, text next") << QByteArrayList{"one\r", "two\r\n"}
                                                                  << QByteArrayList{"one", "two"};
        QTest::newRow("CR at the end of a read, CR LF next") << QByteArrayList{"one\r", "\r\n"}
                                                             << QByteArrayList{"one", ""};
        QTest::newRow("LF CR is two line ends") << QByteArrayList{"x\n\r", "y\r\n"} << QByteArrayList{"x", "", "y"};
        QTest::newRow("CR before CR LF") << QByteArrayList{"x\r\r", "\n"} << QByteArrayList{"x", ""};
        QTest::newRow("empty line") << QByteArrayList{"\r\n"} << QByteArrayList{""};
        QTest::newRow("two LF, two empty lines") << QByteArrayList{"\n\n"} << QByteArrayList{"", ""};
        QTest::newRow("two lines in one read") << QByteArrayList{"one\r\ntwo\r\n"} << QByteArrayList{"one", "two"};
        QTest::newRow("a line in four reads") << QByteArrayList{"a", "b", "c", "\r\n"} << QByteArrayList{"abc"};
        QTest::newRow("a line of the longest length in pieces")
            << QByteArrayList{QByteArray(MaxLineBytes - 100, 'a'), QByteArray(100, 'b') + "\r\nend\r\n"}
            << QByteArrayList{QByteArray(MaxLineBytes - 100, 'a') + QByteArray(100, 'b'), "end"};
        // A longer line is cut; the rest of it goes, up to its end, even
        // when that is a CR LF split across reads.
        QTest::newRow("a longer line is cut")
            << QByteArrayList{QByteArray(30000, 'a'), QByteArray(30000, 'b') + "\r", "\nend\r\n"}
            << QByteArrayList{QByteArray(MaxLineBytes, 'a'), "end"};
        QTest::newRow("one byte too long")
            << QByteArrayList{QByteArray(MaxLineBytes, 'a') + "b\r\nend\r\n"}
            << QByteArrayList{QByteArray(MaxLineBytes, 'a'), "end"};
        QTest::newRow("the rest of a cut line ends at a CR alone")
            << QByteArrayList{QByteArray(MaxLineBytes + 1, 'a') + "\rnext\n"}
            << QByteArrayList{QByteArray(MaxLineBytes, 'a'), "next"};
    }

    void framing()
    {
        QFETCH(QByteArrayList, reads);
        QFETCH(QByteArrayList, lines);
        QByteArrayList taken;
        for (const QByteArray &read : reads) {
            QVERIFY(pushRead(*m_board, *m_serial, read));
            taken << takeLines(*m_serial);
        }
        QCOMPARE(taken, lines);
        QVERIFY(!m_serial->lineArriving());
    }

    // However the bytes are cut into reads, each line is handed out as soon
    // as it has ended, as the stream read in one piece has it, and the rest
    // is held as a line arriving.
    void linesDoNotDependOnHowTheBytesArrive_data()
    {
        QTest::addColumn<int>("seed");
        for (int seed = 1; seed <= 25; ++seed)
            QTest::addRow("seed %d", seed) << seed;
    }

    void linesDoNotDependOnHowTheBytesArrive()
    {
        QFETCH(int, seed);
        QRandomGenerator random{quint32(seed)};
        QByteArray sent;
        QByteArrayList taken;
        for (const QByteArray &read : randomReads(random)) {
            QVERIFY(pushRead(*m_board, *m_serial, read));
            sent += read;
            taken << takeLines(*m_serial);
            bool arriving = false;
            QCOMPARE(taken, linesByRule(sent, &arriving));
            QCOMPARE(m_serial->lineArriving(), arriving);
        }
    }

    void completeLineInBufferNeedsNoWait()
    {
        m_board->push("one\r\ntwo\r\n");
        QCOMPARE(receiveLine(*m_serial, 1000), QByteArray("one"));
        // "two" has arrived already: it is handed out without the event
        // loop telling of it again.
        QByteArray line;
        QVERIFY(m_serial->takeLine(line));
        QCOMPARE(line, QByteArray("two"));
        QVERIFY(!m_serial->takeLine(line));
    }

    // ---- lines that arrive in parts ----------------------------------------

    void aPartialLineIsKeptUntilItEnds()
    {
        m_board->push("par");
        QVERIFY(waitUntilLineArriving(*m_serial, 2000));
        QByteArray line;
        QVERIFY(!m_serial->takeLine(line));
        QVERIFY(m_serial->lineArriving());
        m_board->push("tial\r\n");
        QCOMPARE(receiveLine(*m_serial, 1000), QByteArray("partial"));
        QVERIFY(!m_serial->lineArriving());
    }

    void aStreamWithoutLineEndsIsCutLikeALine()
    {
        // Bytes that never end a line: the first MaxLineBytes of them are a
        // line, the rest is dropped up to the line end that comes at last,
        // and the memory held stays bounded meanwhile.
        m_board->push(std::string(200000, 'x'));
        m_board->push("\r\nnext\r\n");
        QByteArrayList lines;
        QByteArray line;
        QVERIFY(waitUntil(
            [&] {
                while (m_serial->takeLine(line))
                    lines << line;
                return m_serial->bufferedBytes() > MaxBufferedBytes || lines.contains("next");
            },
            5000));
        QVERIFY(m_serial->bufferedBytes() <= MaxBufferedBytes);
        QCOMPARE(lines, (QByteArrayList{QByteArray(MaxLineBytes, 'x'), "next"}));
    }

    // A chatty device, and a reader that takes a line now and then: what
    // is held stays bounded all the same (the port holds the rest back, and
    // the device loses what it cannot send).
    void aSlowReaderHoldsBoundedBytes()
    {
        std::string stream;
        for (int i = 0; i < 100000; ++i)
            stream += "x\r\n";
        m_board->push(stream);
        QByteArray line;
        qsizetype most = 0;
        // A line is taken each time the port has read on; the held bytes
        // stop growing once the port holds back.
        for (int round = 0; round < 12 && most <= MaxBufferedBytes; ++round) {
            const qsizetype before = m_serial->bufferedBytes();
            if (!waitUntil([&] { return m_serial->bufferedBytes() >= before + 16384; }, 1000))
                break;
            QVERIFY(m_serial->takeLine(line));
            most = std::max(most, m_serial->bufferedBytes());
        }
    }

    void lineInTwoPiecesIsOneLine()
    {
        // The board cuts its reply line in two, 700 ms apart.
        m_board->setReadScript({"ID:split", "OK"});
        m_board->setFault({FaultMode::SplitLine, 0, 700, 4});
        m_serial->sendString("#\r");
        QVERIFY(waitUntilLineArriving(*m_serial, 2000));   // "ID:s"
        QCOMPARE(receiveLine(*m_serial, 1000), QByteArray("ID:split"));
        QCOMPARE(receiveLine(*m_serial, 1000), QByteArray("OK"));
    }

    // ---- dropping and errors -----------------------------------------------

    // A line that was arriving, and bytes behind it (in the system's queue,
    // or taken from it by the port), are gone after each of these: the
    // next line does not start with them.
    void partialLineIsDropped_data()
    {
        QTest::addColumn<QByteArray>("drop");
        QTest::addColumn<bool>("portTookMore");
        QTest::newRow("purge, more in the system's queue") << QByteArray("purge") << false;
        QTest::newRow("purge, more at the port") << QByteArray("purge") << true;
        QTest::newRow("dropArrived, more at the port") << QByteArray("dropArrived") << true;
        QTest::newRow("connect again") << QByteArray("connect") << false;
    }

    void partialLineIsDropped()
    {
        QFETCH(QByteArray, drop);
        QFETCH(bool, portTookMore);
        m_board->push("stale");
        QVERIFY(waitUntilLineArriving(*m_serial, 2000));
        m_board->push("more");
        if (portTookMore)
            QVERIFY(waitUntil([&] { return m_serial->bufferedBytes() == 9; }, 2000));
        else
            QVERIFY(waitUntilTrue([&] { return m_board->bytesForHost() == 4; }, 2000));
        if (drop == "purge") {
            m_serial->purge();
        } else if (drop == "dropArrived") {
            m_serial->dropArrived();
        } else {
            m_serial->connect(slavePath());
            setBoardLineSettings(*m_serial);
        }
        QCOMPARE(m_serial->lastError(), SerialLine::Error::NoError);
        QVERIFY(!m_serial->lineArriving());
        QCOMPARE(m_serial->bufferedBytes(), 0);
        m_board->push("fresh\r\n");
        QCOMPARE(receiveLine(*m_serial, 1000), QByteArray("fresh"));
    }

    // A read cancelled while a reply line is half in: the next read first
    // lets the line fall quiet, dropping the half line and the rest of the
    // old reply, and only then asks again; nothing of the old reply
    // reaches it.
    void aNewReadWaitsOutTheRestOfACutReply()
    {
        m_serial.reset();
        RecordedEvents events;
        BoardSession session(events);
        QSignalSpy notConverted(&session, &BoardSession::lineNotConverted);
        session.connectToBoard(slavePath());
        QVERIFY(waitUntil([&] { return session.state() == BoardSession::State::Idle; }, 5000));
        // The reply stops after "#1:0" for half a second, its rest follows.
        m_board->setFault({FaultMode::SplitLine, 3, 500, 4});
        QVERIFY(session.read());
        QVERIFY(waitUntil([&] { return session.line()->lineArriving(); }, 3000));
        QCOMPARE(session.replyState().registerLinesRead, 1);
        session.cancel();
        QCOMPARE(events.outcome, std::optional(LinkOutcome::Cancelled));

        events.clear();
        m_board->setFault({});
        std::optional<bool> oldReplyOver;   // when the new read went out
        QObject::connect(&session, &BoardSession::stateChanged, [&](BoardSession::State state) {
            if (state == BoardSession::State::Reading)
                oldReplyOver = m_board->waitUntilSent(0);
        });
        QVERIFY(session.read());
        QCOMPARE(session.state(), BoardSession::State::Settling);
        QVERIFY(waitUntil([&] { return events.ended(); }, 5000));
        QCOMPARE(oldReplyOver, std::optional(true));
        QCOMPARE(events.said, QStringList{"read"});
        QCOMPARE(events.read->identification, QByteArray("TMC262 virtual board"));
        QCOMPARE(events.read->words[1], int32_t(0x0D001F));
        QCOMPARE(notConverted.count(), 0);
        QCOMPARE(m_board->commands().size(), size_t(2));
    }

    void lostBoardMidLine()
    {
        // The master side going away is what an unplugged adapter looks like.
        m_board->push("half");
        QVERIFY(waitUntilLineArriving(*m_serial, 2000));
        m_board->stop();
        // The port is closed, and stays lost; the half line is no line.
        QVERIFY(waitUntil([&] { return !m_serial->isOpen(); }, 3000));
        QVERIFY(m_serial->lost());
        QCOMPARE(m_serial->lastError(), SerialLine::Error::Lost);
        QVERIFY(!m_serial->errorText().isEmpty());
        QByteArray line;
        QVERIFY(!m_serial->takeLine(line));
        m_serial->sendString("#\r");
        QCOMPARE(m_serial->lastError(), SerialLine::Error::Lost);
    }

    void lostBoardIsNoticedWhileIdle()
    {
        // Nobody receives: the port's own report that the device is gone
        // closes it and runs the handler once.
        int lost = 0;
        m_serial->setLostHandler([&] { ++lost; });
        m_board->stop();
        // This wait runs the event loop, which is how the port's report gets through while no
        // method of SerialLine is being called.
        QTRY_COMPARE_WITH_TIMEOUT(lost, 1, 3000);
        QVERIFY(m_serial->lost());
        QVERIFY(!m_serial->isOpen());
        // Gives a second report time to arrive; the count must still be 1 after it.
        QTest::qWait(200);
        QCOMPARE(lost, 1);
    }

    // Bytes the port was told of but that a handler before it took (here:
    // purged): the toolkit's read then finds nothing and reports an error
    // with whatever errno an earlier call left (here EAGAIN, a resource
    // error). The line is still there; nothing may take it for gone, and
    // the port goes on telling of the bytes that come. Such a report came
    // when a reply tick took the line first (a board's first connect ending
    // in "connection lost").
    void aReadOfNothingIsNoLostDevice()
    {
        m_serial.reset();
        int wake[2];
        QCOMPARE(::pipe2(wake, O_NONBLOCK | O_CLOEXEC), 0);
        auto closeWake = qScopeGuard([&] {
            ::close(wake[0]);
            ::close(wake[1]);
        });
        // Made before the port, so that its turn comes before the port's
        // when both are readable at once.
        QSocketNotifier first(wake[0], QSocketNotifier::Read);
        SerialLine serial;
        int lost = 0;
        serial.setLostHandler([&] { ++lost; });
        serial.connect(slavePath());
        QCOMPARE(serial.lastError(), SerialLine::Error::NoError);
        int purged = 0;
        QObject::connect(&first, &QSocketNotifier::activated, [&] {
            serial.purge();
            ++purged;
            char byte;
            while (::read(wake[0], &byte, 1) > 0) {
            }
            QCOMPARE(errno, EAGAIN);
        });
        for (int round = 0; round < 5; ++round) {
            m_board->push("line\r\n");
            QVERIFY(waitUntilTrue([&] { return m_board->bytesForHost() == 6; }, 2000));
            QCOMPARE(::write(wake[1], "x", 1), ssize_t(1));
            QTRY_COMPARE_WITH_TIMEOUT(purged, round + 1, 2000);
            QVERIFY2(!serial.lost(), qPrintable(QStringLiteral("round %1").arg(round)));
        }
        QCoreApplication::processEvents();
        QCOMPARE(lost, 0);
        QVERIFY(serial.isOpen());
        // The port tells of new bytes without being asked for them.
        int told = 0;
        serial.setReadyReadHandler([&] { ++told; });
        m_board->push("next\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(told > 0, 2000);
        QCOMPARE(takeLines(serial), QByteArrayList{"next"});
        // The port still watches the line while nobody receives.
        m_board->stop();
        QTRY_COMPARE_WITH_TIMEOUT(lost, 1, 3000);
    }

    // Each on a port that has not failed before.
    void operationsOnClosedPortFail()
    {
        const std::function<void(SerialLine &)> operations[] = {
            [](SerialLine &p) { setBoardLineSettings(p); },
            [](SerialLine &p) { p.sendString("#\r"); },
            [](SerialLine &p) { p.purge(); },
        };
        for (const auto &operation : operations) {
            SerialLine closed;
            QCOMPARE(closed.lastError(), SerialLine::Error::NoError);
            operation(closed);
            QCOMPARE(closed.lastError(), SerialLine::Error::NotOpen);
        }
        // Nothing arrives on a closed port, and nothing is held for it.
        SerialLine closed;
        QByteArray line;
        QVERIFY(!closed.takeLine(line));
        QVERIFY(!closed.lineArriving());
        QCOMPARE(closed.bytesToWrite(), 0);
        QCOMPARE(closed.bufferedBytes(), 0);
    }

    // What counts as "the device is gone": the system's word on the line
    // (hung up, in error, no longer a descriptor), seen on real descriptors,
    // and which port errors ask for it.
    void goneLines()
    {
        int pipeEnds[2];
        QCOMPARE(::pipe(pipeEnds), 0);
        QVERIFY(!portsystem::lineHungUp(pipeEnds[0]));
        QVERIFY(!portsystem::lineHungUp(pipeEnds[1]));
        ::close(pipeEnds[1]);
        QVERIFY(portsystem::lineHungUp(pipeEnds[0]));   // POLLHUP
        ::close(pipeEnds[0]);
        QVERIFY(portsystem::lineHungUp(pipeEnds[0]));   // POLLNVAL: no longer open
        QCOMPARE(::pipe(pipeEnds), 0);
        ::close(pipeEnds[0]);
        QVERIFY(portsystem::lineHungUp(pipeEnds[1]));   // POLLERR: nobody reads
        ::close(pipeEnds[1]);

        // The board's side of the pseudo-terminal closing hangs the line up.
        VirtualBoard board;
        QVERIFY(board.start());
        RawLine line(QString::fromStdString(board.slavePath()));
        QVERIFY(line.isOpen());
        const int fd = ::open(board.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QVERIFY(!portsystem::lineHungUp(fd));
        QVERIFY(!portErrorMeansGone(QSerialPort::ReadError, fd));
        QVERIFY(!portErrorMeansGone(QSerialPort::ResourceError, fd));
        board.stop();
        QVERIFY(portsystem::lineHungUp(fd));
        QVERIFY(portErrorMeansGone(QSerialPort::ResourceError, fd));
        QVERIFY(portErrorMeansGone(QSerialPort::ReadError, fd));
        QVERIFY(portErrorMeansGone(QSerialPort::WriteError, fd));
        QVERIFY(!portErrorMeansGone(QSerialPort::TimeoutError, fd));
        QVERIFY(!portErrorMeansGone(QSerialPort::PermissionError, fd));
        QVERIFY(!portErrorMeansGone(QSerialPort::ReadError, -1));
        ::close(fd);
    }

    // DTR and RTS go on while connected and off at the release; with
    // hardware flow control the port drives RTS itself.
    void modemLines()
    {
        VirtualBoard board;
        QVERIFY(board.start());
        QStringList switched;
        SerialLine port;
        port.setModemLineWriter([&](SerialLine::ModemLine line, bool on) {
            switched << QString(line == SerialLine::ModemLine::DataTerminalReady ? "DTR" : "RTS") + (on ? "+" : "-");
            return true;
        });
        port.connect(QString::fromStdString(board.slavePath()));
        QCOMPARE(port.lastError(), SerialLine::Error::NoError);
        QCOMPARE(switched, (QStringList{"DTR+", "RTS+"}));
        switched.clear();
        setBoardLineSettings(port);
        QCOMPARE(switched, (QStringList{"DTR+", "RTS+"}));
        switched.clear();
        port.connect(QString());   // released
        QCOMPARE(switched, (QStringList{"DTR-", "RTS-"}));

        switched.clear();
        port.connect(QString::fromStdString(board.slavePath()));
        setBoardLineSettings(port, QSerialPort::HardwareControl);
        QCOMPARE(port.lastError(), SerialLine::Error::NoError);
        switched.clear();
        setBoardLineSettings(port, QSerialPort::HardwareControl);
        QCOMPARE(switched, QStringList{"DTR+"});
        switched.clear();
        port.connect(QString());
        QCOMPARE(switched, QStringList{"DTR-"});

        // A line that cannot be set fails the connect, whichever it is and
        // although the other one was set.
        for (const auto refused : {SerialLine::ModemLine::RequestToSend, SerialLine::ModemLine::DataTerminalReady}) {
            const char *name = refused == SerialLine::ModemLine::RequestToSend ? "RTS" : "DTR";
            port.setModemLineWriter([refused](SerialLine::ModemLine line, bool) { return line != refused; });
            port.connect(QString::fromStdString(board.slavePath()));
            QVERIFY2(port.lastError() == SerialLine::Error::PortError, name);
            QVERIFY2(port.errorText().contains(name), qPrintable(port.errorText()));
            QVERIFY2(!port.isOpen(), name);
        }
    }

    // Which wire each line is. Both go on and off together, so a swap
    // would pass every test above; with hardware flow control it would
    // drive the RTS that the port drives itself, and never DTR.
    void modemLineSetters()
    {
        QVERIFY(modemLineSetter(SerialLine::ModemLine::DataTerminalReady) == &QSerialPort::setDataTerminalReady);
        QVERIFY(modemLineSetter(SerialLine::ModemLine::RequestToSend) == &QSerialPort::setRequestToSend);
    }

    // ---- connect and line settings ---------------------------------------

    void connectFailsAndStaysClosed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty") << QString() << "no serial port chosen";
        QTest::newRow("blank") << QString("  ") << "no serial port chosen";
        QTest::newRow("missing device path") << QString("/dev/no-such-serial-device")
                                             << "/dev/no-such-serial-device: no such device";
        QTest::newRow("missing bare name") << QString("ttyNoSuchPort97") << "/dev/ttyNoSuchPort97: no such device";
        // Opened, the lines set, and then the purge fails.
        QTest::newRow("purge refused") << PurgeRefusedName << PurgeRefusedName + ": purge refused";
    }

    void connectFailsAndStaysClosed()
    {
        QFETCH(QString, name);
        QFETCH(QString, said);
        const QString board = slavePath();
        const LineTransportSource before = setLineTransportSource(
            [board](const QString &port) -> std::unique_ptr<LineTransport> {
                if (port != PurgeRefusedName)
                    return nullptr;
                return std::make_unique<PurgeRefusingPort>(board);
            });
        const auto restore = qScopeGuard([&] { setLineTransportSource(before); });
        // The fixture's object was open: a failed connect leaves it closed.
        m_serial->connect(name);
        QCOMPARE(m_serial->lastError(), SerialLine::Error::PortError);
        QCOMPARE(m_serial->errorText(), said);
        QVERIFY(!m_serial->isOpen());
        // Nothing holds the device: a new object finds it as the first did.
        SerialLine fresh;
        fresh.connect(name);
        QCOMPARE(fresh.lastError(), SerialLine::Error::PortError);
        QCOMPARE(fresh.errorText(), said);
        QVERIFY(!fresh.isOpen());
    }

    void connectRefusesPortOpenElsewhere()
    {
        const QString path = slavePath();
        SerialLine second;
        second.connect(path);
        QVERIFY(second.lastError() != SerialLine::Error::NoError);
        QVERIFY(!second.isOpen());
        QCOMPARE(second.lastOpenProblem(), SerialLine::OpenProblem::InUse);
        QCOMPARE(second.errorText(), path + QStringLiteral(": another program holds the port"));

        // The same device under another name; lock files go by name, and
        // TIOCEXCL does not stop root.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath("board");
        QVERIFY(QFile::link(path, link));
        second.connect(link);
        QVERIFY(second.lastError() != SerialLine::Error::NoError);
        QVERIFY(!second.isOpen());

        // The holder is undisturbed.
        m_serial->sendString("#\r");
        QVERIFY(receiveLine(*m_serial, 1000).startsWith("ID:"));

        // Its release frees the port.
        m_serial.reset();
        second.connect(path);
        QCOMPARE(second.lastError(), SerialLine::Error::NoError);
        second.connect(QString());
        QVERIFY(!second.isOpen());

        // A plain QSerialPort of the same process counts too.
        QSerialPort other;
        other.setPortName(path);
        QVERIFY(other.open(QIODevice::ReadWrite));
        second.connect(path);
        QVERIFY(second.lastError() != SerialLine::Error::NoError);
        QVERIFY(!second.isOpen());
        other.close();
        second.connect(path);
        QCOMPARE(second.lastError(), SerialLine::Error::NoError);
    }

    void lineSettings_data()
    {
        QTest::addColumn<qint32>("baudRate");
        QTest::addColumn<QSerialPort::DataBits>("dataBits");
        QTest::addColumn<QSerialPort::Parity>("parity");
        QTest::addColumn<QSerialPort::StopBits>("stopBits");
        QTest::addColumn<QSerialPort::FlowControl>("flowControl");
        QTest::addColumn<bool>("accepted");
        // A pseudo-terminal keeps 8 data bits without parity whatever is
        // asked, and QSerialPort reads the settings back: only those are
        // accepted here.
        QTest::newRow("9600 8N1") << 9600 << QSerialPort::Data8 << QSerialPort::NoParity << QSerialPort::OneStop
                                  << QSerialPort::NoFlowControl << true;
        QTest::newRow("1.5 stop") << 19200 << QSerialPort::Data8 << QSerialPort::NoParity
                                  << QSerialPort::OneAndHalfStop << QSerialPort::NoFlowControl << true;
        QTest::newRow("two stop, soft flow") << 9600 << QSerialPort::Data8 << QSerialPort::NoParity
                                             << QSerialPort::TwoStop << QSerialPort::SoftwareControl << true;
        QTest::newRow("hard flow") << 115200 << QSerialPort::Data8 << QSerialPort::NoParity << QSerialPort::OneStop
                                   << QSerialPort::HardwareControl << true;
        QTest::newRow("nine data bits") << 9600 << static_cast<QSerialPort::DataBits>(9) << QSerialPort::NoParity
                                        << QSerialPort::OneStop << QSerialPort::NoFlowControl << false;
        QTest::newRow("zero baud") << 0 << QSerialPort::Data8 << QSerialPort::NoParity << QSerialPort::OneStop
                                   << QSerialPort::NoFlowControl << false;
    }

    void lineSettings()
    {
        QFETCH(qint32, baudRate);
        QFETCH(QSerialPort::DataBits, dataBits);
        QFETCH(QSerialPort::Parity, parity);
        QFETCH(QSerialPort::StopBits, stopBits);
        QFETCH(QSerialPort::FlowControl, flowControl);
        QFETCH(bool, accepted);
        m_serial->setLineSettings(baudRate, dataBits, parity, stopBits, flowControl);
        QVERIFY2((m_serial->lastError() == SerialLine::Error::NoError) == accepted,
                 qPrintable(m_serial->errorText()));
        QVERIFY(m_serial->isOpen());
    }

    // ---- names -----------------------------------------------------------

    void serialDevicePath_data()
    {
        QTest::addColumn<QString>("name");
        // The platform is an argument, so the rules of both can be checked on either one.
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("path");
        // A bare name goes under /dev; the rows after it show that a name with a slash in it is
        // left as it is, even a relative one.
        QTest::newRow("bare name") << "ttyUSB0" << false << "/dev/ttyUSB0";
        QTest::newRow("absolute path") << "/dev/pts/3" << false << "/dev/pts/3";
        QTest::newRow("relative path") << "./port" << false << "./port";
        QTest::newRow("COM on Unix") << "COM3" << false << "/dev/COM3";
        // With the escapes resolved, the expected path is \\.\COM3. The prefix and the upper case
        // are given to COM followed by a positive number; the rows below that miss this form come
        // back unchanged.
        QTest::newRow("COM3") << "COM3" << true << "\\\\.\\COM3";
        QTest::newRow("lower case") << "com12" << true << "\\\\.\\COM12";
        QTest::newRow("mixed case") << "Com7" << true << "\\\\.\\COM7";
        QTest::newRow("COM0") << "COM0" << true << "COM0";
        QTest::newRow("no number") << "COM" << true << "COM";
        QTest::newRow("not a number") << "COM1a" << true << "COM1a";
        // A number parser would read "+1" as 1, so digits have to be checked as such.
        QTest::newRow("sign") << "COM+1" << true << "COM+1";
        QTest::newRow("device path") << "\\\\.\\COM4" << true << "\\\\.\\COM4";
        QTest::newRow("other name") << "ttyUSB0" << true << "ttyUSB0";
    }

    void serialDevicePath()
    {
        QFETCH(QString, name);
        QFETCH(bool, windows);
        QFETCH(QString, path);
        QCOMPARE(serialDevicePathFor(name, windows), path);
#ifdef Q_OS_WIN
        const bool here = true;
#else
        const bool here = false;
#endif
        // The function without the platform argument can be compared just for the platform the
        // test runs on. The leading :: is needed because the test slot has the same name and would
        // hide the free function.
        if (windows == here)
            QCOMPARE(::serialDevicePath(name), path);
    }

    void portNameSource()
    {
        setSerialPortNameSource([] { return QStringList{"ttyUSB0", "ttyS0"}; });
        QCOMPARE(serialPortNames(), (QStringList{"ttyUSB0", "ttyS0"}));
        setSerialPortNameSource({});
        QStringList system;
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            system << info.portName();
        QCOMPARE(serialPortNames(), system);
    }

    // ---- the virtual board itself ------------------------------------------

    void boardProtocol()
    {
        m_board->setId("Board 7");
        m_board->setResistor("0.15");
        // The last value is written with five digits and is expected as "0ABCDE": the board pads a
        // word to six.
        m_board->setWords({0x080180, 0x0D001F, 0x0EF010, 0x000004, 0x0A8202, 0xABCDE});
        m_serial->sendString("#\r");
        QCOMPARE(readUntilQuiet(*m_serial, 300),
                 (QByteArrayList{"ID:Board 7", "RS:0.15", "#0:080180", "#1:0D001F", "#2:0EF010", "#3:000004",
                                 "#4:0A8202", "#5:0ABCDE", "OK"}));

        // Forgets the read request above, so that the record holds exactly the four commands that
        // follow.
        m_board->clearRecord();
        // The escape \x02 ends before the "N" because that is no hex digit; a name starting with A
        // to F would have to go into a separate literal. The board does not keep the 0x02 as part
        // of the ID.
        m_serial->sendString("ID=\x02New name\r");
        m_serial->sendString("RS=0.22\r");
        m_serial->sendString("#9=1\r");        // no such word: ignored
        m_serial->sendString("#3=0abcde\r");
        // Four commands bring a single confirmation, so a host cannot count on an answer to each
        // of them.
        QCOMPARE(readUntilQuiet(*m_serial, 300), (QByteArrayList{"stored new driver setting", "OK"}));
        QCOMPARE(m_board->id(), std::string("New name"));
        QCOMPARE(m_board->resistor(), std::string("0.22"));
        QCOMPARE(m_board->word(3), 0x0ABCDEu);
        const auto commands = m_board->commands();
        // The record keeps the ignored "#9=1" too, and the bytes of each command include its
        // closing CR.
        QCOMPARE(commands.size(), size_t(4));
        QCOMPARE(bytesOf(commands[0].bytes), QByteArray("ID=\x02New name\r"));
        QCOMPARE(bytesOf(commands[3].bytes), QByteArray("#3=0abcde\r"));
        QCOMPARE(bytesOf(m_board->rawReceived()), QByteArray("ID=\x02New name\rRS=0.22\r#9=1\r#3=0abcde\r"));
    }

    void boardRecordsPauses()
    {
        QVERIFY(sendAll(*m_serial, "RS=1\r"));
        QVERIFY(m_board->waitForCommands(1, 1000));
        // The pause to be recorded.
        const std::int64_t firstMs = m_board->commands()[0].ms;
        QVERIFY(waitUntil([&] { return virtualboard::steadyMs() - firstMs >= 200; }, 1000));
        QVERIFY(sendAll(*m_serial, "RS=2\r"));
        QVERIFY(m_board->waitForCommands(2, 1000));
        const auto commands = m_board->commands();
        QVERIFY(commands[1].ms - commands[0].ms >= 100);
        QVERIFY(!m_board->waitForCommands(3, 50));
    }

    void boardFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArrayList>("lines");
        // Nine lines: index 0 is the ID, 1 the resistor, 2 to 7 the words #0 to #5, and 8 the
        // "OK". The faults below are written in terms of these positions.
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
        // One garbage line follows each reply line but the last, so that "OK" still ends the
        // reply. The list of garbage lines is gone through in a circle if it is shorter than the
        // reply.
        for (qsizetype i = 0; i < normal.size(); ++i) {
            garbage << normal[i];
            if (i + 1 < normal.size())
                garbage << virtualboard::GarbageLines[size_t(i) % virtualboard::GarbageLines.size()];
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
        QVERIFY(virtualboard::parseFault(fault.toStdString(), parsed));
        m_board->setFault(parsed);
        m_board->setId("B");
        m_board->setResistor("0.1");
        m_board->setWords({1, 2, 3, 4, 5, 6});
        m_serial->sendString("#\r");
        QCOMPARE(readUntilQuiet(*m_serial, 400), lines);
        if (parsed.mode == FaultMode::StopAfter) {
            // The count runs over all replies: nothing comes any more.
            QVERIFY(sendAll(*m_serial, "#\r"));
            QVERIFY(m_board->waitForCommands(2, 1000));
            QCOMPARE(readUntilQuiet(*m_serial, 200), QByteArrayList{});
        }
    }

    void boardParsesOptions()
    {
        Fault fault;
        QVERIFY(virtualboard::parseFault("split=2", fault));
        QCOMPARE(fault.mode, FaultMode::SplitLine);
        QCOMPARE(fault.count, 2);
        // The pause and the position were not given, so these are the defaults; -1 marks a
        // position left to the board.
        QCOMPARE(fault.pauseMs, 700);
        QCOMPARE(fault.splitAt, -1);
        // Covers a missing or non-numeric count, too many parts, a value for a fault that takes
        // none, an unknown name and the empty text.
        for (const char *bad : {"", "stop-after", "stop-after=x", "split=1:2:3:4", "silent=1", "loud"})
            QVERIFY2(!virtualboard::parseFault(bad, fault), bad);
        std::array<std::uint32_t, virtualboard::Words> words{};
        // Words may be shorter than six digits and in either case.
        QVERIFY(virtualboard::parseWords("080180,0D0005,e0000,0,A,fffff", words));
        QCOMPARE(words[2], 0xE0000u);
        QCOMPARE(words[5], 0xFFFFFu);
        QVERIFY(virtualboard::parseWords("1,2,3,4,5,FF0A0000", words));   // words taken over from a read
        QCOMPARE(words[5], 0xFF0A0000u);
        // There must be exactly six fields, none of them empty, with hex digits only and at most
        // eight of them: nine are refused where the eight above are taken.
        for (const char *bad : {"1,2,3,4,5", "1,2,3,4,5,6,7", "1,2,3,4,5,G", "1,2,3,4,5,123456789", "1,,3,4,5,6"})
            QVERIFY2(!virtualboard::parseWords(bad, words), bad);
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
        row("wrong-word=5:F0000", FaultMode::WrongWord, 5, 0, 0, -1, -1);
        for (const char *bad : {"id-flood", "id-flood=0", "id-flood=5:", "id-flood=5:-1", "id-flood=1:2:3", "chatty=0",
                                "chatty=-5", "chatty=1e6", "chatty=nan", "no-crlf=", "unplug", "unplug=-1",
                                "unplug-idle=0", "bad-hex=1:0", "bad-hex=1:x", "bad-hex=1:2:3", "wrong-word",
                                "wrong-word=6", "wrong-word=1:0", "wrong-word=1:G", "wrong-word=1:2:3"})
            QTest::newRow(bad) << bad << false << 0 << 0 << 0.0 << 0 << 0 << 0;
    }

    void boardParsesNewFaults()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        Fault fault;
        QCOMPARE(virtualboard::parseFault(text.toStdString(), fault), valid);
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
        if (fault.mode == FaultMode::WrongWord)
            QCOMPARE(fault.flip, 0xF0000u);
    }

    void boardParsesEscapedBytes()
    {
        std::string bytes;
        // In the source "\\xe4" is four characters, a backslash and "xe4", which the parser turns
        // into the one byte 0xE4. The end of the text is two backslashes and an "x": an escaped
        // backslash, then a plain "x".
        QVERIFY(virtualboard::parseEscapedBytes("Achse \\xe4 \\xFF\\xfe\\\\x", bytes));
        QCOMPARE(bytesOf(bytes), QByteArray("Achse \xe4 \xff\xfe\\x"));
        QVERIFY(virtualboard::parseEscapedBytes("", bytes));
        // The result replaces the earlier content instead of being added to it.
        QCOMPARE(bytes, std::string());
        // A lone backslash, one digit where two are needed, a digit that is not hex, an unknown
        // escape, and a backslash at the end of the text.
        for (const char *bad : {"\\", "\\x4", "\\xG0", "\\n", "a\\"})
            QVERIFY2(!virtualboard::parseEscapedBytes(bad, bytes), bad);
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
        // With the port still open, two readers would share the slave and each would get part of
        // the stream.
        m_serial.reset();
        Fault parsed;
        QVERIFY(virtualboard::parseFault(fault.toStdString(), parsed));
        m_board->setId("B");
        m_board->setFault(parsed);
        RawLine line(slavePath());
        QVERIFY(line.isOpen());
        const QByteArray unasked = line.read(200);
        // A negative afterMs means that the stream runs from the start; otherwise the line must
        // stay silent until the request below.
        QVERIFY2(parsed.afterMs < 0 ? !unasked.isEmpty() : unasked.isEmpty(), unasked.left(80).constData());
        line.write("#\r");
        // The two reads are joined before they are split into lines, because a line may be cut
        // where the first read ended.
        const QByteArrayList lines = linesOf(unasked + line.read(400));
        const auto isStreamLine = [&](const QByteArray &l) {
            return kind == "ID"       ? l == "ID:B"
                   : kind == "number" ? l == virtualboard::BadNumberLine
                                      : isNmeaSentence(l);
        };
        // Without the stream lines, the reply is left whole and in order;
        // a flood leaves nothing.
        QByteArrayList rest;
        for (const QByteArray &l : lines)
            if (!isStreamLine(l))
                rest << l;
        const QByteArrayList reply{"ID:B", "RS:0.15", "#0:080180", "#1:0D001F", "#2:0EF010", "#3:000004",
                                   "#4:0A8202", "#5:0D0005", "OK"};
        // A flood takes the place of the reply, so nothing is left over; the chatty device leaves
        // all nine lines of it in order.
        QCOMPARE(rest, kind == "nmea" ? reply : QByteArrayList{});
        // On and on, also once the reply is over.
        const QByteArrayList afterReply = lines.mid(lines.indexOf("OK") + 1);
        // A flood has no "OK", so indexOf() gives -1 and the slice starts at 0, which takes in all
        // lines. For the chatty device it starts just after the "OK".
        QVERIFY(afterReply.size() > 3);
        QVERIFY(std::all_of(afterReply.begin(), afterReply.end(), isStreamLine));
    }

    void boardStreamWithoutLineEnd()
    {
        m_serial.reset();
        Fault fault;
        QVERIFY(virtualboard::parseFault("no-crlf=50000", fault));
        m_board->setFault(fault);
        RawLine line(slavePath());
        QVERIFY(!line.read(100).isEmpty());   // unasked
        line.write("#\r");                   // and no reply comes in between
        const QByteArray bytes = line.read(300);
        QVERIFY(bytes.size() > 100);
        // Lower-case letters alone also rule out a line end and any part of the reply, which would
        // bring capitals, digits or colons.
        for (char c : bytes)
            QVERIFY2(c >= 'a' && c <= 'z', qPrintable(QString::number(int(c))));
    }

    void boardHugeBadLine()
    {
        // SerialLine would cut the huge line at MaxLineBytes, so its full length can be seen just
        // on the raw line.
        m_serial.reset();
        Fault fault;
        QVERIFY(virtualboard::parseFault("bad-hex=0:1000000", fault));
        m_board->setFault(fault);
        RawLine line(slavePath());
        line.write("#\r");
        // Stops as soon as the reply's end has arrived; the five seconds are an upper limit for
        // the million characters.
        const QByteArrayList lines = linesOf(line.read(5000, "OK\r\n"));
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines[2].size(), 3 + 1'000'000);
        QVERIFY(lines[2].startsWith("#0:"));
        // Skips the three characters of "#0:", since the 0 in them is a hex digit itself.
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
        // The number is that of reply lines sent before the board goes: 3 cuts the reply short, 9
        // is the whole of it. The idle row lets the full reply through and unplugs afterwards.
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
        QVERIFY(virtualboard::parseFault(fault.toStdString(), parsed));
        m_board->setFault(parsed);
        RawLine line(slavePath());
        QVERIFY(line.isOpen());
        QVERIFY(m_board->running());
        line.write("#\r");
        const QByteArrayList received = linesOf(line.read(3000));
        // The read must have stopped because the line ended and not because its three seconds ran
        // out; the count of lines below would not show the difference.
        QVERIFY(line.ended());
        QCOMPARE(received.size(), lines);
        QCOMPARE(received.first(), QByteArray("ID:TMC262 virtual board"));
        QVERIFY(m_board->unplugged());
        QVERIFY(!m_board->running());
        // Nothing may be left waiting to be sent on a board that is gone, or a caller would wait
        // in vain; a time-out of 0 asks for the answer at once.
        QVERIFY(m_board->waitUntilSent(0));
        QVERIFY(!RawLine(slavePath()).isOpen());
        QCOMPARE(m_board->commands().size(), size_t(1));
    }

    void boardProgramUnplugsOnSignal()
    {
        QProcess program;
        program.start(QStringLiteral(VIRTUAL_BOARD_PROGRAM), {"--id-bytes", "Achse \\xe4 \\xff\\xfe"});
        QVERIFY(program.waitForStarted(5000));
        QVERIFY(program.waitForReadyRead(5000));
        // The program prints the path of its slave as its first line, and the line end has to be
        // trimmed off before the path can be opened.
        const QString path = QString::fromLocal8Bit(program.readLine()).trimmed();
        RawLine line(path);
        QVERIFY(line.isOpen());
        line.write("#\r");
        const QByteArrayList lines = linesOf(line.read(3000, "OK\r\n"));
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.first(), QByteArray("ID:Achse \xe4 \xff\xfe"));
        QCOMPARE(::kill(pid_t(program.processId()), SIGUSR1), 0);
        // Comes back empty as soon as the hang-up is seen, without using up the three seconds.
        QCOMPARE(line.read(3000), QByteArray());
        QVERIFY(line.ended());
        QCOMPARE(program.state(), QProcess::Running);   // gone from the line, not ended
        // The end of its standard input is what makes the program finish by itself.
        program.closeWriteChannel();
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // Started from a shell with & the board has the terminal on standard
    // input: it does not read it (the terminal would stop a background
    // job that did, and Ctrl+D would end the board), and serves until a
    // signal ends it.
    void boardProgramLeavesATerminalAlone()
    {
        // A second pseudo-terminal plays the part of the shell's terminal. Its slave can be opened
        // only after grantpt() and unlockpt().
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
        // A failed check returns from the middle of the test; the guard closes the terminal on
        // that way out too.
        const auto closeTerminal = qScopeGuard([&] { ::close(terminal); });
        // ptsname() returns a buffer that a later call may overwrite, so the name is copied. This
        // also has it ready before the fork.
        const QByteArray input = ::ptsname(terminal);
        QProcess program;
        // Runs in the child between fork and exec, after QProcess has set up its own pipes, so the
        // terminal replaces the pipe on standard input. Only calls that are allowed after a fork
        // belong in here, and open() and dup2() are such calls.
        program.setChildProcessModifier([&input] {
            const int fd = ::open(input.constData(), O_RDWR | O_NOCTTY);
            ::dup2(fd, STDIN_FILENO);
        });
        program.start(QStringLiteral(VIRTUAL_BOARD_PROGRAM), {});
        QVERIFY(program.waitForStarted(5000));
        QVERIFY(program.waitForReadyRead(5000));
        const QString path = QString::fromLocal8Bit(program.readLine()).trimmed();
        QCOMPARE(::write(terminal, "\x04", 1), ssize_t(1));   // Ctrl+D: the end of the terminal's input
        RawLine line(path);
        QVERIFY(line.isOpen());
        line.write("#\r");
        QCOMPARE(linesOf(line.read(3000, "OK\r\n")).size(), 9);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QVERIFY(program.waitForFinished(5000));
        // A signal that was not handled would show as a crash exit; a normal one with code 0 means
        // that the program caught SIGTERM and shut down in order.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    void pacedBoardKeepsTheWireRate()
    {
        m_board->setPaced(true);
        m_serial->sendString("#\r");
        QElapsedTimer clock;
        clock.start();
        const QByteArrayList lines = readUntilQuiet(*m_serial, 300);
        QCOMPARE(lines.size(), 9);
        QVERIFY(m_board->waitUntilSent(1000));
        // With the default settings the reply is 104 bytes including the line ends. 104 * 10 *
        // 1000 / 9600 is 108 ms, less 5 gives at least 103 ms. The 300 ms of silence that ended
        // the collection are taken off the measured time first.
        const qint64 bytes = qint64(m_board->rawSent().size());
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
        serial.connect(path);
        QCOMPARE(serial.lastError(), SerialLine::Error::NoError);
        serial.sendString("#\r");
        const QByteArrayList lines = readUntilQuiet(serial, 300);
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
        // The program's name, the version macro and the line end are string literals joined at
        // compile time, so PROJECT_VERSION has to be defined as a quoted string.
        QCOMPARE(program.readAllStandardOutput(), QByteArray("tmc262-virtual-board " PROJECT_VERSION "\n"));
    }
};

// Sets up a QCoreApplication without any GUI, which gives the serial port and the waiting macros
// their event loop. The moc file is included below because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestBlockSerial)
#include "test_serial_line.moc"
