#include "link/serial_line.h"

#include "link/line_transport.h"
#include "link/port_system.h"

#include <QDeadlineTimer>
#include <QSerialPortInfo>
#include <QStringList>
#include <QTimer>

#include <mutex>
#include <utility>

namespace {

std::mutex g_nameSourceMutex;
std::function<QString()> g_nameSource;

QString systemPortNames()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return names.join(QLatin1Char(','));
}

qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}

QString openProblemText(SerialLine::OpenProblem problem, const QString &systemText)
{
    using Problem = SerialLine::OpenProblem;
    switch (problem) {
    case Problem::InUse:
        return QStringLiteral("another program holds the port");
    case Problem::NotPermitted:
        return QStringLiteral("no permission to open the port (") + systemText + u')';
    case Problem::NoSuchDevice:
        return QStringLiteral("no such device");
    case Problem::None:
    case Problem::Other:
        break;
    }
    return systemText;
}

} // namespace

SerialLine::SerialLine() = default;

SerialLine::~SerialLine()
{
    release();
}

void SerialLine::setError(int code, const QString &text)
{
    m_lastError = code;
    m_errorText = text;
}

void SerialLine::setPortError(const QString &what)
{
    const QString portText = m_port ? m_port->errorString() : QString();
    setError(ErrPortError, portText.isEmpty() ? what : what + QStringLiteral(": ") + portText);
}

bool SerialLine::setModemLine(ModemLine line, bool on)
{
    if (m_modemLineWriter)
        return m_modemLineWriter(line, on);
    return m_port->setModemLine(line, on);
}

bool SerialLine::setModemLines(bool on)
{
    bool ok = true;
    QString failure;
    if (!setModemLine(ModemLine::DataTerminalReady, on)) {
        ok = false;
        failure = QStringLiteral("DTR: ") + m_port->errorString();
    }
    m_port->clearError();
    // With hardware flow control the port drives RTS itself.
    if (m_port->flowControl() != QSerialPort::HardwareControl) {
        if (!setModemLine(ModemLine::RequestToSend, on) && ok) {
            ok = false;
            failure = QStringLiteral("RTS: ") + m_port->errorString();
        }
        m_port->clearError();
    }
    if (!ok)
        setError(ErrPortError, failure);
    return ok;
}

void SerialLine::setModemLineWriter(ModemLineWriter writer)
{
    m_modemLineWriter = std::move(writer);
}

void SerialLine::release()
{
    m_rx.clear();
    m_scanned = 0;
    m_dropping = false;
    m_linePending = false;
    if (m_port)
        m_port->setErrorHandler(nullptr);
    if (m_port && m_port->isOpen()) {
        // A device that is gone takes no purge and no modem lines.
        if (!m_lost) {
            m_port->clear();
            setModemLines(false);
        }
        m_port->close();
    }
    m_port.reset();
    m_lost = false;
}

void SerialLine::connect(const QString &port)
{
    release();
    m_openProblem = OpenProblem::None;
    if (port.trimmed().isEmpty()) {
        setError(ErrPortError, QStringLiteral("no serial port chosen"));
        return;
    }
    const QString path = serialDevicePath(port);
    std::unique_ptr<LineTransport> serial = makeLineTransport(port);
    if (!serial->open()) {
        m_openProblem = serial->openProblem();
        setError(ErrPortError, path + QStringLiteral(": ") + openProblemText(m_openProblem, serial->errorString()));
        return;
    }
    m_port = std::move(serial);
    // A device that is gone makes the port report read errors on and on
    // (a closed pseudo-terminal reads as end of file at once): it is closed
    // once, from the event loop, and the owner is told.
    m_port->setErrorHandler([this](QSerialPort::SerialPortError error) {
        if (m_lost)
            return;
        if (!noticeLost(error)) {
            // A resource error stops the port's watch of the line; a read
            // of its empty buffer starts it again, so that a device gone
            // while nobody receives is still noticed.
            if (error == QSerialPort::ResourceError && m_port->bytesAvailable() == 0)
                m_port->readAll();
            return;
        }
        // Not made once the transport is released.
        QTimer::singleShot(0, m_port->context(), [this] {
            m_port->close();
            // The handler may release this object; it runs from a copy.
            if (const std::function<void()> handler = m_onLost)
                handler();
        });
    });
    if (!setModemLines(true)) {
        const QString failure = m_errorText;
        release();
        setError(ErrPortError, path + QStringLiteral(": ") + failure);
        return;
    }
    if (!m_port->clear()) {
        setPortError(path);
        release();
        return;
    }
    m_port->clearError();
    m_lastActivityMs = nowMs();
    setError(ErrNone, {});
}

void SerialLine::config(int baud, int bits, char parity, int stop, bool softflow, bool hardflow)
{
    if (!isOpen()) {
        setError(ErrNotOpen, QStringLiteral("the port is not open"));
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
        setError(ErrPortError, QStringLiteral("unknown parity '%1'").arg(QLatin1Char(parity)));
        return;
    }
    QSerialPort::StopBits stopBits;
    switch (stop) {
    case 0: stopBits = QSerialPort::OneStop; break;
    case 1: stopBits = QSerialPort::OneAndHalfStop; break;
    case 2: stopBits = QSerialPort::TwoStop; break;
    default:
        setError(ErrPortError, QStringLiteral("unknown stop bit code %1").arg(stop));
        return;
    }
    if (bits < 5 || bits > 8) {
        setError(ErrPortError, QStringLiteral("unsupported number of data bits %1").arg(bits));
        return;
    }
    if (baud <= 0) {
        setError(ErrPortError, QStringLiteral("unsupported baud rate %1").arg(baud));
        return;
    }
    const QSerialPort::FlowControl flow = hardflow ? QSerialPort::HardwareControl
                                          : softflow ? QSerialPort::SoftwareControl
                                                     : QSerialPort::NoFlowControl;
    m_port->clearError();
    if (!m_port->setBaudRate(baud)) {
        setPortError(QStringLiteral("baud rate %1").arg(baud));
        return;
    }
    if (!m_port->setDataBits(static_cast<QSerialPort::DataBits>(bits))) {
        setPortError(QStringLiteral("data bits"));
        return;
    }
    if (!m_port->setParity(parityMode)) {
        setPortError(QStringLiteral("parity"));
        return;
    }
    if (!m_port->setStopBits(stopBits)) {
        setPortError(QStringLiteral("stop bits"));
        return;
    }
    if (!m_port->setFlowControl(flow)) {
        setPortError(QStringLiteral("flow control"));
        return;
    }
    if (!setModemLines(true))
        return;
    m_port->clearError();
    setError(ErrNone, {});
}

void SerialLine::sendString(const QByteArray &data)
{
    if (m_lost) {
        setError(ErrLost, QStringLiteral("the device is gone"));
        return;
    }
    if (!isOpen()) {
        setError(ErrNotOpen, QStringLiteral("the port is not open"));
        return;
    }
    m_port->clearError();
    if (data.isEmpty()) {
        setError(ErrNone, {});
        return;
    }
    m_lastActivityMs = nowMs();
    if (m_port->write(data) != data.size()) {
        if (!noticeLost(m_port->error()))
            setPortError(QStringLiteral("write"));
        m_port->clearError();
        return;
    }
    // Generous against the time the bytes need on the wire, so that a line
    // that never takes them (flow control held off, adapter gone) cannot
    // hold the caller for ever.
    const qint64 baud = qMax<qint64>(m_port->baudRate(), 300);
    const int limitMs = static_cast<int>(qMin<qint64>(2000 + data.size() * 20000 / baud, 600000));
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(limitMs)) {
            if (m_port->error() == QSerialPort::TimeoutError || m_port->error() == QSerialPort::NoError)
                setError(ErrTimeout, QStringLiteral("the port did not take the bytes in time"));
            else if (!noticeLost(m_port->error()))
                setPortError(QStringLiteral("write"));
            if (m_port)
                m_port->clearError();
            return;
        }
    }
    m_lastActivityMs = nowMs();
    setError(ErrNone, {});
}

bool SerialLine::takeLine(QByteArray &line)
{
    for (;;) {
        const qsizetype end = m_rx.indexOf("\r\n", qMax<qsizetype>(m_scanned - 1, 0));
        if (m_dropping) {
            // The rest of a line that was cut goes, up to its CR LF; a CR at
            // the end may be the first half of that pair.
            if (end < 0) {
                m_rx = m_rx.endsWith('\r') ? QByteArray("\r") : QByteArray();
                m_scanned = m_rx.size();
                return false;
            }
            m_rx.remove(0, end + 2);
            m_scanned = 0;
            m_dropping = false;
            continue;
        }
        if (end >= 0 && end <= MaxLineBytes) {
            line = m_rx.left(end);
            m_rx.remove(0, end + 2);
            m_scanned = 0;
            return true;
        }
        // No CR LF can end the line within MaxLineBytes any more.
        if (end > MaxLineBytes || m_rx.size() >= MaxLineBytes + 2) {
            line = m_rx.left(MaxLineBytes);
            m_rx.remove(0, MaxLineBytes);
            m_scanned = 0;
            m_dropping = true;
            return true;
        }
        m_scanned = m_rx.size();
        return false;
    }
}

bool SerialLine::takeArrived()
{
    // The port holds at most ReadBufferBytes, and a line is only read on
    // when m_rx holds none, so m_rx stays bounded too.
    const QByteArray chunk = m_port->readAll();
    if (chunk.isEmpty())
        return false;
    m_rx += chunk;
    m_lastArrivalMs = m_lastActivityMs = nowMs();
    return true;
}

bool SerialLine::noticeLost(int portError)
{
    const bool gone = portErrorMeansGone(portError, m_port && m_port->isOpen() ? m_port->handle() : -1);
    if (gone) {
        m_lost = true;
        setError(ErrLost, QStringLiteral("the device is gone"));
    }
    return gone;
}

bool portErrorMeansGone(int portError, qintptr handle)
{
    const auto error = static_cast<QSerialPort::SerialPortError>(portError);
    if (error != QSerialPort::ResourceError && !portsystem::errorMayMeanGone(error))
        return false;
    // A line inside the program says its end with a resource error, and
    // nothing else with one.
    if (handle == -1)
        return error == QSerialPort::ResourceError;
    // A port's word alone does not say it: the toolkit reports a read that
    // found nothing (bytes another handler took first) as an error, with
    // whatever errno an earlier call left, EAGAIN making it a resource
    // error. The system's word on the line does.
    return lineHungUp(handle);
}

bool SerialLine::waitForArrival(int ms)
{
    m_port->clearError();
    m_port->waitForReadyRead(ms);
    const QSerialPort::SerialPortError error = m_port->error();
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return true;
    if (noticeLost(error)) {
        m_port->close();
        return false;
    }
    setPortError(QStringLiteral("read"));
    m_port->clearError();
    return false;
}

QByteArray SerialLine::recvString(int timeoutMs)
{
    if (m_lost) {
        setError(ErrLost, QStringLiteral("the device is gone"));
        return {};
    }
    if (!isOpen()) {
        setError(ErrNotOpen, QStringLiteral("the port is not open"));
        return {};
    }
    const int waitMs = qMax(timeoutMs, 0);
    const qint64 deadline = nowMs() + waitMs;
    // The time-out counts silence: from the start of the call, or, for a
    // line that was still arriving when the last call gave up, from its
    // last byte.
    qint64 silentSince = m_linePending ? m_lastArrivalMs : nowMs();
    m_linePending = false;
    QByteArray line;
    for (;;) {
        if (takeLine(line)) {
            m_port->clearError();
            setError(ErrNone, {});
            return line;
        }
        // waitForReadyRead only reports bytes that are new to the port, so
        // what it holds already is looked at first.
        if (takeArrived()) {
            silentSince = m_lastArrivalMs;
            continue;
        }
        const qint64 now = nowMs();
        if (now >= silentSince + waitMs) {
            m_port->clearError();
            setError(ErrTimeout, QStringLiteral("no reply from the board within %1 ms").arg(waitMs));
            return {};
        }
        if (now >= deadline) {
            m_linePending = true;
            setError(ErrLinePending, QStringLiteral("a line is still arriving"));
            return {};
        }
        if (!waitForArrival(static_cast<int>(qMin(silentSince + waitMs, deadline) - now)))
            return {};
    }
}

void SerialLine::settle(int quietMs, int limitMs)
{
    const qint64 limit = nowMs() + limitMs;
    while (isOpen() && !m_lost) {
        if (takeArrived()) {
            m_rx.clear();
            continue;
        }
        const qint64 now = nowMs();
        const qint64 quietAt = m_lastActivityMs + quietMs;
        if (now >= quietAt || now >= limit)
            break;
        if (!waitForArrival(static_cast<int>(qMin(quietAt, limit) - now)))
            break;
    }
    purge();
}

void SerialLine::setLostHandler(std::function<void()> handler)
{
    m_onLost = std::move(handler);
}

qsizetype SerialLine::bufferedBytes() const
{
    return m_rx.size() + (m_port ? m_port->bytesAvailable() : 0);
}

void SerialLine::purge()
{
    m_rx.clear();
    m_scanned = 0;
    m_dropping = false;
    m_linePending = false;
    if (m_lost) {
        setError(ErrLost, QStringLiteral("the device is gone"));
        return;
    }
    if (!isOpen()) {
        setError(ErrNotOpen, QStringLiteral("the port is not open"));
        return;
    }
    // Drops QSerialPort's own buffers and flushes the system's queues of
    // both directions.
    if (!m_port->clear()) {
        setPortError(QStringLiteral("purge"));
        m_port->clearError();
        return;
    }
    m_port->clearError();
    setError(ErrNone, {});
}

QString SerialLine::errorText() const
{
    return m_errorText;
}

bool SerialLine::isOpen() const
{
    return m_port && m_port->isOpen();
}

QString getSerialPortNames()
{
    std::function<QString()> source;
    {
        std::lock_guard lock(g_nameSourceMutex);
        source = g_nameSource;
    }
    return source ? source() : systemPortNames();
}

void setSerialPortNameSource(std::function<QString()> source)
{
    std::lock_guard lock(g_nameSourceMutex);
    g_nameSource = std::move(source);
}

QString serialDevicePathFor(const QString &port, bool windowsNames)
{
    if (windowsNames) {
        if (port.size() > 3 && port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
            const QStringView digits = QStringView(port).mid(3);
            bool allDigits = true;
            for (QChar c : digits)
                allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            bool ok = false;
            const uint number = digits.toUInt(&ok);
            if (allDigits && ok && number >= 1)
                return QStringLiteral("\\\\.\\COM") + QString::number(number);
        }
        return port;
    }
    if (port.isEmpty() || port.contains(QLatin1Char('/')))
        return port;
    return QStringLiteral("/dev/") + port;
}

QString serialDevicePath(const QString &port)
{
#ifdef Q_OS_WIN
    return serialDevicePathFor(port, true);
#else
    return serialDevicePathFor(port, false);
#endif
}
