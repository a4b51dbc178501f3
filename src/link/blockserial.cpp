/*
 * A blocking serial port that reports through an error code and text instead of exceptions.
 * Connect opens and claims the device, Config then sets the line, and SendString and RecvString
 * carry the traffic, refusing with ErrNotOpen while no port is open. Received bytes move from
 * QSerialPort's buffer into m_rx, from which RecvString cuts one line per call. QSerialPort keeps
 * its last error until it is cleared, so the methods clear it around their calls to judge each
 * step by itself. The free functions at the end list the ports and turn a port name into a device
 * path.
 */
#include "link/blockserial.h"

#include <QSerialPort>
#include <QSerialPortInfo>
#include <QStringList>

#include <mutex>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/file.h>
#endif

namespace {

// Guards g_nameSource, which may be replaced while another thread asks for the names.
std::mutex g_nameSourceMutex;
std::function<QString()> g_nameSource;

QString SystemPortNames()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return names.join(QLatin1Char(','));
}

// A pseudo-terminal or an adapter without modem lines refuses DTR and RTS
// with "unsupported operation"; that is no fault of the line.
bool IsHarmlessModemLineError(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::NoError || error == QSerialPort::UnsupportedOperationError;
}

} // namespace

// Defined here rather than in the header, where QSerialPort is only declared: unique_ptr needs the
// complete type to delete it.
TBlockSerial::TBlockSerial() = default;

TBlockSerial::~TBlockSerial()
{
    Release();
}

void TBlockSerial::SetError(int code, const QString &text)
{
    m_lastError = code;
    m_errorText = text;
}

// Takes the port's own error text, so call it before clearError() or Release() wipes that text.
void TBlockSerial::SetPortError(const QString &what)
{
    const QString portText = m_port ? m_port->errorString() : QString();
    SetError(ErrPortError, portText.isEmpty() ? what : what + QStringLiteral(": ") + portText);
}

// Needs an existing m_port. RTS is still tried when DTR fails, but the first failure is the one
// reported; on success the stored result is left alone.
bool TBlockSerial::SetModemLines(bool on)
{
    bool ok = true;
    QString failure;
    if (!m_port->setDataTerminalReady(on) && !IsHarmlessModemLineError(m_port->error())) {
        ok = false;
        failure = QStringLiteral("DTR: ") + m_port->errorString();
    }
    m_port->clearError();
    // With hardware flow control the port drives RTS itself.
    if (m_port->flowControl() != QSerialPort::HardwareControl) {
        if (!m_port->setRequestToSend(on) && !IsHarmlessModemLineError(m_port->error()) && ok) {
            ok = false;
            failure = QStringLiteral("RTS: ") + m_port->errorString();
        }
        m_port->clearError();
    }
    if (!ok)
        SetError(ErrPortError, failure);
    return ok;
}

// Also runs when nothing is open, and leaves m_port empty, so IsOpen() is false afterwards. The
// modem lines must be switched while the port is still open, hence before close().
void TBlockSerial::Release()
{
    m_rx.clear();
    m_scanned = 0;
    if (m_port && m_port->isOpen()) {
        m_port->clear(QSerialPort::AllDirections);
        SetModemLines(false);
        m_port->close();
    }
    m_port.reset();
}

void TBlockSerial::Connect(const QString &port)
{
    // The old port goes first, so a failed Connect, even one with a blank name, leaves no port
    // open.
    Release();
    if (port.trimmed().isEmpty()) {
        SetError(ErrPortError, QStringLiteral("no serial port chosen"));
        return;
    }
    const QString path = SerialDevicePath(port);
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(path);
    // QSerialPort takes a lock file and, on Unix, TIOCEXCL; the lock file
    // only knows the name used, and TIOCEXCL does not stop root.
    if (!serial->open(QIODevice::ReadWrite)) {
        SetError(ErrPortError, path + QStringLiteral(": ") + serial->errorString());
        return;
    }
#ifdef Q_OS_UNIX
    // A lock on the device itself also catches a second open of the same
    // device under another name (a link) and a second open by root.
    if (::flock(static_cast<int>(serial->handle()), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        // Only a lock held elsewhere refuses the port. When flock fails for another reason, the
        // connection goes on without this lock.
        serial->close();
        SetError(ErrPortError, path + QStringLiteral(": the port is in use"));
        return;
    }
#endif
    // Until here the port is a local object, so the early returns above leave m_port empty.
    m_port = std::move(serial);
    if (!SetModemLines(true)) {
        // Release() switches the lines off through SetModemLines, which can overwrite m_errorText,
        // so the reason is copied first and set again afterwards.
        const QString failure = m_errorText;
        Release();
        SetError(ErrPortError, path + QStringLiteral(": ") + failure);
        return;
    }
    if (!m_port->clear(QSerialPort::AllDirections)) {
        SetPortError(path);
        Release();
        return;
    }
    m_port->clearError();
    SetError(ErrNone, {});
}

// All arguments are checked before the port is touched. The settings are then applied one by one,
// so a refusal midway leaves the earlier ones in force.
void TBlockSerial::Config(int baud, int bits, char parity, int stop, bool softflow, bool hardflow)
{
    if (!IsOpen()) {
        SetError(ErrNotOpen, QStringLiteral("the port is not open"));
        return;
    }
    QSerialPort::Parity parityMode;
    switch (parity) {
    case 'N': case 'n': parityMode = QSerialPort::NoParity; break;
    case 'O': case 'o': parityMode = QSerialPort::OddParity; break;
    case 'E': case 'e': parityMode = QSerialPort::EvenParity; break;
    case 'M': case 'm': parityMode = QSerialPort::MarkParity; break;
    case 'S': case 's': parityMode = QSerialPort::SpaceParity; break;
    default:
        SetError(ErrPortError, QStringLiteral("unknown parity '%1'").arg(QLatin1Char(parity)));
        return;
    }
    QSerialPort::StopBits stopBits;
    switch (stop) {
    case 0: stopBits = QSerialPort::OneStop; break;
    case 1: stopBits = QSerialPort::OneAndHalfStop; break;
    case 2: stopBits = QSerialPort::TwoStop; break;
    default:
        SetError(ErrPortError, QStringLiteral("unknown stop bit code %1").arg(stop));
        return;
    }
    if (bits < 5 || bits > 8) {
        SetError(ErrPortError, QStringLiteral("unsupported number of data bits %1").arg(bits));
        return;
    }
    if (baud <= 0) {
        SetError(ErrPortError, QStringLiteral("unsupported baud rate %1").arg(baud));
        return;
    }
    // Hardware flow control wins when both flags are set.
    const QSerialPort::FlowControl flow = hardflow ? QSerialPort::HardwareControl
                                          : softflow ? QSerialPort::SoftwareControl
                                                     : QSerialPort::NoFlowControl;
    m_port->clearError();
    if (!m_port->setBaudRate(baud)) {
        SetPortError(QStringLiteral("baud rate %1").arg(baud));
        return;
    }
    // The cast relies on the range check above: the DataBits values are the numbers 5 to 8
    // themselves.
    if (!m_port->setDataBits(static_cast<QSerialPort::DataBits>(bits))) {
        SetPortError(QStringLiteral("data bits"));
        return;
    }
    if (!m_port->setParity(parityMode)) {
        SetPortError(QStringLiteral("parity"));
        return;
    }
    if (!m_port->setStopBits(stopBits)) {
        SetPortError(QStringLiteral("stop bits"));
        return;
    }
    if (!m_port->setFlowControl(flow)) {
        SetPortError(QStringLiteral("flow control"));
        return;
    }
    // Repeated because the flow control just set decides whether RTS is ours to drive.
    // SetModemLines has already stored the error when it fails.
    if (!SetModemLines(true))
        return;
    m_port->clearError();
    SetError(ErrNone, {});
}

void TBlockSerial::SendString(const QByteArray &data)
{
    if (!IsOpen()) {
        SetError(ErrNotOpen, QStringLiteral("the port is not open"));
        return;
    }
    m_port->clearError();
    if (data.isEmpty()) {
        SetError(ErrNone, {});
        return;
    }
    if (m_port->write(data) != data.size()) {
        SetPortError(QStringLiteral("write"));
        m_port->clearError();
        return;
    }
    // Generous against the time the bytes need on the wire, so that a line
    // that never takes them (flow control held off, adapter gone) cannot
    // hold the caller for ever.
    const qint64 baud = qMax<qint64>(m_port->baudRate(), 300);
    // 20000 / baud milliseconds per byte is twice the time of a 10-bit frame, on top of 2 seconds
    // and capped at 10 minutes. For 10 bytes at 9600 baud: 2000 + 200000 / 9600 = 2020 ms.
    // Multiplying before dividing keeps the fraction per byte, and the floor of 300 baud rules out
    // a division by zero.
    const int limitMs = static_cast<int>(qMin<qint64>(2000 + data.size() * 20000 / baud, 600000));
    // The limit holds for each wait, not for the whole transfer: progress starts it anew.
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(limitMs)) {
            if (m_port->error() == QSerialPort::TimeoutError || m_port->error() == QSerialPort::NoError)
                SetError(ErrTimeout, QStringLiteral("the port did not take the bytes in time"));
            else
                SetPortError(QStringLiteral("write"));
            m_port->clearError();
            return;
        }
    }
    SetError(ErrNone, {});
}

// An empty line from the board also gives an empty result, but with ErrNone, so callers must look
// at LastError() to tell it from a time-out.
QByteArray TBlockSerial::RecvString(int timeoutMs)
{
    if (!IsOpen()) {
        SetError(ErrNotOpen, QStringLiteral("the port is not open"));
        return {};
    }
    // Qt takes a negative time-out as waiting without end, so it becomes 0 here.
    const int waitMs = qMax(timeoutMs, 0);
    for (;;) {
        // waitForReadyRead only reports bytes that are new to the port, so
        // what it holds already is looked at first.
        m_rx += m_port->readAll();
        // The search steps back one byte because a CR may have ended the last arrival. With "OK\r"
        // searched, m_scanned is 3; when "\n" follows, the search from 2 finds the pair and yields
        // "OK". The lower bound of 0 matters because a negative start counts from the end.
        const qsizetype end = m_rx.indexOf("\r\n", qMax<qsizetype>(m_scanned - 1, 0));
        if (end >= 0) {
            QByteArray line = m_rx.left(end);
            // Bytes after the pair stay, so when several lines arrive together the next call
            // returns at once. m_scanned restarts since the rest has not been searched as a line
            // of its own.
            m_rx.remove(0, end + 2);
            m_scanned = 0;
            m_port->clearError();
            SetError(ErrNone, {});
            return line;
        }
        m_scanned = m_rx.size();
        // Each arrival starts the wait anew: the time-out counts silence.
        m_port->clearError();
        const bool arrived = m_port->waitForReadyRead(waitMs);
        const QSerialPort::SerialPortError error = m_port->error();
        // A time-out is left to the test of arrived below; other errors end the call. Either way
        // m_rx keeps its partial line.
        if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
            SetPortError(QStringLiteral("read"));
            m_port->clearError();
            return {};
        }
        if (!arrived) {
            m_port->clearError();
            SetError(ErrTimeout, QStringLiteral("no reply from the board within %1 ms").arg(waitMs));
            return {};
        }
    }
}

void TBlockSerial::Purge()
{
    // m_rx lies above QSerialPort's buffers, which clear() cannot reach beyond, so it is emptied
    // separately, even when the port is closed.
    m_rx.clear();
    m_scanned = 0;
    if (!IsOpen()) {
        SetError(ErrNotOpen, QStringLiteral("the port is not open"));
        return;
    }
    // Drops QSerialPort's own buffers and flushes the system's queues of
    // both directions.
    if (!m_port->clear(QSerialPort::AllDirections)) {
        SetPortError(QStringLiteral("purge"));
        m_port->clearError();
        return;
    }
    m_port->clearError();
    SetError(ErrNone, {});
}

QString TBlockSerial::ErrorText() const
{
    return m_errorText;
}

bool TBlockSerial::IsOpen() const
{
    return m_port && m_port->isOpen();
}

QString GetSerialPortNames()
{
    std::function<QString()> source;
    {
        // The source is copied under the lock but called outside it, so it may itself call
        // SetSerialPortNameSource without a deadlock.
        std::lock_guard lock(g_nameSourceMutex);
        source = g_nameSource;
    }
    return source ? source() : SystemPortNames();
}

void SetSerialPortNameSource(std::function<QString()> source)
{
    std::lock_guard lock(g_nameSourceMutex);
    g_nameSource = std::move(source);
}

QString SerialDevicePathFor(const QString &port, bool windowsNames)
{
    if (windowsNames) {
        if (port.size() > 3 && port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
            const QStringView digits = QStringView(port).mid(3);
            // toUInt alone would accept a sign, as in "COM+3", so each character is checked too. A
            // number too large for uint clears ok, and the name is returned unchanged.
            bool allDigits = true;
            for (QChar c : digits)
                allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            bool ok = false;
            const uint number = digits.toUInt(&ok);
            // Rebuilding from the number drops leading zeros: "com07" gives \\.\COM7. Windows
            // needs this prefix from COM10 upwards.
            if (allDigits && ok && number >= 1)
                return QStringLiteral("\\\\.\\COM") + QString::number(number);
        }
        return port;
    }
    // An empty name stays empty instead of becoming the directory "/dev/".
    if (port.isEmpty() || port.contains(QLatin1Char('/')))
        return port;
    return QStringLiteral("/dev/") + port;
}

QString SerialDevicePath(const QString &port)
{
#ifdef Q_OS_WIN
    return SerialDevicePathFor(port, true);
#else
    return SerialDevicePathFor(port, false);
#endif
}
