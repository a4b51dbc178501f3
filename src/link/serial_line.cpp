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
std::function<QStringList()> g_nameSource;

QStringList systemPortNames()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return names;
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

void SerialLine::setError(Error error, const QString &text)
{
    m_lastError = error;
    m_errorText = text;
}

void SerialLine::setPortError(const QString &what)
{
    // A device gone while the line was being set (an adapter unplugged
    // during a connect) says so, not which setting found it gone.
    if (m_port && noticeLost(m_port->error()))
        return;
    const QString portText = m_port ? m_port->errorString() : QString();
    setError(Error::PortError, portText.isEmpty() ? what : what + QStringLiteral(": ") + portText);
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
        setError(Error::PortError, failure);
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
    m_afterCarriageReturn = false;
    if (m_port) {
        m_port->setErrorHandler(nullptr);
        m_port->setReadyReadHandler(nullptr);
        m_port->setBytesWrittenHandler(nullptr);
    }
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
        setError(Error::PortError, QStringLiteral("no serial port chosen"));
        return;
    }
    const QString path = serialDevicePath(port);
    std::unique_ptr<LineTransport> serial = makeLineTransport(port);
    if (!serial->open()) {
        m_openProblem = serial->openProblem();
        setError(Error::PortError, path + QStringLiteral(": ") + openProblemText(m_openProblem, serial->errorString()));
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
    m_port->setReadyReadHandler([this] {
        if (const std::function<void()> handler = m_onReadyRead)
            handler();
    });
    m_port->setBytesWrittenHandler([this] {
        if (const std::function<void()> handler = m_onBytesWritten)
            handler();
    });
    if (!setModemLines(true)) {
        const QString failure = m_errorText;
        release();
        setError(Error::PortError, path + QStringLiteral(": ") + failure);
        return;
    }
    if (!m_port->clear()) {
        // Said after the release, which purges and switches the lines off
        // once more and could say something of its own.
        setPortError(path);
        const QString failure = m_errorText;
        release();
        setError(Error::PortError, failure);
        return;
    }
    m_port->clearError();
    m_lastActivityMs = nowMs();
    setError(Error::NoError, {});
}

void SerialLine::setLineSettings(qint32 baudRate, QSerialPort::DataBits dataBits, QSerialPort::Parity parity,
                                 QSerialPort::StopBits stopBits, QSerialPort::FlowControl flowControl)
{
    if (!isOpen()) {
        setError(Error::NotOpen, QStringLiteral("the port is not open"));
        return;
    }
    if (dataBits < QSerialPort::Data5 || dataBits > QSerialPort::Data8) {
        setError(Error::PortError, QStringLiteral("unsupported number of data bits %1").arg(int(dataBits)));
        return;
    }
    if (baudRate <= 0) {
        setError(Error::PortError, QStringLiteral("unsupported baud rate %1").arg(baudRate));
        return;
    }
    m_port->clearError();
    if (!m_port->setBaudRate(baudRate)) {
        setPortError(QStringLiteral("baud rate %1").arg(baudRate));
        return;
    }
    if (!m_port->setDataBits(dataBits)) {
        setPortError(QStringLiteral("data bits"));
        return;
    }
    if (!m_port->setParity(parity)) {
        setPortError(QStringLiteral("parity"));
        return;
    }
    if (!m_port->setStopBits(stopBits)) {
        setPortError(QStringLiteral("stop bits"));
        return;
    }
    if (!m_port->setFlowControl(flowControl)) {
        setPortError(QStringLiteral("flow control"));
        return;
    }
    if (!setModemLines(true))
        return;
    m_port->clearError();
    setError(Error::NoError, {});
}

void SerialLine::sendString(const QByteArray &data)
{
    if (m_lost) {
        setError(Error::Lost, QStringLiteral("the device is gone"));
        return;
    }
    if (!isOpen()) {
        setError(Error::NotOpen, QStringLiteral("the port is not open"));
        return;
    }
    m_port->clearError();
    if (data.isEmpty()) {
        setError(Error::NoError, {});
        return;
    }
    m_lastActivityMs = nowMs();
    if (m_port->write(data) != data.size()) {
        if (!noticeLost(m_port->error()))
            setPortError(QStringLiteral("write"));
        m_port->clearError();
        return;
    }
    setError(Error::NoError, {});
}

qint64 SerialLine::bytesToWrite() const
{
    return m_port && m_port->isOpen() ? m_port->bytesToWrite() : 0;
}

int SerialLine::drainLimitMs() const
{
    // Twice the time of ten bits a byte at the line's baud rate, and two
    // seconds more.
    const qint64 baud = qMax<qint64>(m_port ? m_port->baudRate() : 9600, 300);
    return static_cast<int>(qMin<qint64>(2000 + bytesToWrite() * 20000 / baud, 600000));
}

bool SerialLine::takeLine(QByteArray &line)
{
    // What is held is looked at first, and the port read only when it ends
    // no line: the port holds at most ReadBufferBytes and holds the device
    // back beyond that, so what is held here stays bounded too.
    if (findLine(line))
        return true;
    if (!isOpen() || m_lost || !takeArrived())
        return false;
    return findLine(line);
}

bool SerialLine::findLine(QByteArray &line)
{
    for (;;) {
        if (m_afterCarriageReturn && !m_rx.isEmpty()) {
            // CR LF is one line end, whichever event brought the LF.
            if (m_rx.startsWith('\n'))
                m_rx.remove(0, 1);
            m_afterCarriageReturn = false;
        }
        qsizetype end = -1;
        for (qsizetype i = m_scanned; i < m_rx.size(); ++i) {
            if (m_rx[i] == '\r' || m_rx[i] == '\n') {
                end = i;
                break;
            }
        }
        const auto removeThrough = [this](qsizetype end) {
            const bool carriageReturn = m_rx[end] == '\r';
            qsizetype next = end + 1;
            if (carriageReturn && next < m_rx.size() && m_rx[next] == '\n')
                ++next;
            m_afterCarriageReturn = carriageReturn && next == end + 1 && next == m_rx.size();
            m_rx.remove(0, next);
            m_scanned = 0;
        };
        if (m_dropping) {
            // The rest of a line that was cut goes, up to its end.
            if (end < 0) {
                m_rx.clear();
                m_scanned = 0;
                return false;
            }
            removeThrough(end);
            m_dropping = false;
            continue;
        }
        if (end >= 0 && end <= MaxLineBytes) {
            line = m_rx.left(end);
            removeThrough(end);
            return true;
        }
        // No line end can end the line within MaxLineBytes any more.
        if (end > MaxLineBytes || m_rx.size() > MaxLineBytes) {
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
    m_lastActivityMs = nowMs();
    return true;
}

bool SerialLine::noticeLost(QSerialPort::SerialPortError portError)
{
    const bool gone = portErrorMeansGone(portError, m_port && m_port->isOpen() ? m_port->handle() : -1);
    if (gone) {
        m_lost = true;
        setError(Error::Lost, QStringLiteral("the device is gone"));
    }
    return gone;
}

bool portErrorMeansGone(QSerialPort::SerialPortError error, qintptr handle)
{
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
    return portsystem::lineHungUp(handle);
}

void SerialLine::dropArrived()
{
    if (isOpen() && !m_lost && m_port->bytesAvailable() > 0) {
        m_port->readAll();
        m_lastActivityMs = nowMs();
    }
    m_rx.clear();
    m_scanned = 0;
    m_dropping = false;
    m_afterCarriageReturn = false;
}

void SerialLine::setLostHandler(std::function<void()> handler)
{
    m_onLost = std::move(handler);
}

void SerialLine::setReadyReadHandler(std::function<void()> handler)
{
    m_onReadyRead = std::move(handler);
}

void SerialLine::setBytesWrittenHandler(std::function<void()> handler)
{
    m_onBytesWritten = std::move(handler);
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
    m_afterCarriageReturn = false;
    if (m_lost) {
        setError(Error::Lost, QStringLiteral("the device is gone"));
        return;
    }
    if (!isOpen()) {
        setError(Error::NotOpen, QStringLiteral("the port is not open"));
        return;
    }
    // Drops QSerialPort's own buffers and flushes the system's queues of
    // both directions.
    if (!m_port->clear()) {
        setPortError(QStringLiteral("purge"));
        m_port->clearError();
        return;
    }
    // A port whose buffer had filled up has stopped reading the line; a
    // read of its buffer, empty now, starts it again.
    m_port->readAll();
    m_port->clearError();
    setError(Error::NoError, {});
}

QString SerialLine::errorText() const
{
    return m_errorText;
}

bool SerialLine::isOpen() const
{
    return m_port && m_port->isOpen();
}

QStringList serialPortNames()
{
    std::function<QStringList()> source;
    {
        std::lock_guard lock(g_nameSourceMutex);
        source = g_nameSource;
    }
    return source ? source() : systemPortNames();
}

void setSerialPortNameSource(std::function<QStringList()> source)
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
