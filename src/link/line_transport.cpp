// The transports of the link: a serial port through QSerialPort, or what
// a source gives for a name it knows.

#include "link/line_transport.h"

#include "link/port_system.h"

#include <QSerialPort>

#include <mutex>
#include <utility>

namespace {

// Made on first use: a source may be set from a static initialiser of
// another file.
std::mutex &sourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The reference is to shared state: both functions that use it hold sourceMutex() while they read
// or replace the function behind it.
LineTransportSource &theSource()
{
    static LineTransportSource source;
    return source;
}

// Wraps one QSerialPort, forwarding calls to it and turning three of its signals into calls of
// replaceable handlers. What it adds itself is the reason an open failed, the exclusive hold on
// the device and the leniency towards lines without modem wires.
class SerialPortTransport : public LineTransport
{
public:
    explicit SerialPortTransport(const QString &path) : m_path(path)
    {
        m_port.setPortName(path);
        m_port.setReadBufferSize(ReadBufferBytes);
        // The lambdas look the handler up at each signal, so one set or replaced later takes
        // effect without reconnecting, and an empty one is skipped. QSerialPort also emits
        // errorOccurred with NoError when its error is cleared, so a handler has to expect that
        // value.
        QObject::connect(&m_port, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
            if (m_onError)
                m_onError(error);
        });
        QObject::connect(&m_port, &QSerialPort::readyRead, [this] {
            if (m_onReadyRead)
                m_onReadyRead();
        });
        QObject::connect(&m_port, &QSerialPort::bytesWritten, [this] {
            if (m_onBytesWritten)
                m_onBytesWritten();
        });
    }

    bool open() override
    {
        // A reason left from an earlier failed attempt must not survive into this one.
        m_problem = SerialLine::OpenProblem::None;
        if (!m_port.open(QIODevice::ReadWrite)) {
            m_problem = portsystem::whyNotOpened(m_path, m_port.error());
            return false;
        }
        // The hold needs the handle of an open port, so it comes after open(). If it is refused,
        // the port is closed again, so that false means isOpen() is false too.
        if (!portsystem::holdExclusively(m_port)) {
            m_port.close();
            m_problem = SerialLine::OpenProblem::InUse;
            return false;
        }
        return true;
    }
    SerialLine::OpenProblem openProblem() const override { return m_problem; }
    void close() override { m_port.close(); }
    bool isOpen() const override { return m_port.isOpen(); }

    Error error() const override { return m_port.error(); }
    QString errorString() const override { return m_port.errorString(); }
    void clearError() override { m_port.clearError(); }
    void setErrorHandler(std::function<void(Error)> handler) override { m_onError = std::move(handler); }
    QObject *context() override { return &m_port; }
    qintptr handle() const override
    {
        // The function-style cast compiles for both an integer and a pointer, which static_cast
        // alone would not.
        return m_port.isOpen() ? qintptr(m_port.handle()) : -1;   // an int or a HANDLE
    }

    bool setBaudRate(qint32 baud) override { return m_port.setBaudRate(baud); }
    qint32 baudRate() const override { return m_port.baudRate(); }
    bool setDataBits(QSerialPort::DataBits bits) override { return m_port.setDataBits(bits); }
    bool setParity(QSerialPort::Parity parity) override { return m_port.setParity(parity); }
    bool setStopBits(QSerialPort::StopBits stopBits) override { return m_port.setStopBits(stopBits); }
    bool setFlowControl(QSerialPort::FlowControl flow) override { return m_port.setFlowControl(flow); }
    QSerialPort::FlowControl flowControl() const override { return m_port.flowControl(); }
    bool setModemLine(SerialLine::ModemLine line, bool on) override
    {
        const bool set = (m_port.*modemLineSetter(line))(on);
        // Asked only after a refusal, and before another call on the port can replace the error
        // the answer is read from. A pseudo-terminal that reports UnsupportedOperationError for
        // DTR thus still gives true.
        return set || portsystem::modemLineRefusalIsHarmless(m_port, line, on);
    }

    bool clear() override { return m_port.clear(QSerialPort::AllDirections); }
    qint64 write(const QByteArray &data) override { return m_port.write(data); }
    qint64 bytesToWrite() const override { return m_port.bytesToWrite(); }
    QByteArray readAll() override { return m_port.readAll(); }
    qint64 bytesAvailable() const override { return m_port.bytesAvailable(); }
    void setReadyReadHandler(std::function<void()> handler) override { m_onReadyRead = std::move(handler); }
    void setBytesWrittenHandler(std::function<void()> handler) override { m_onBytesWritten = std::move(handler); }

private:
    QString m_path;
    QSerialPort m_port;
    SerialLine::OpenProblem m_problem = SerialLine::OpenProblem::None;
    std::function<void(Error)> m_onError;
    std::function<void()> m_onReadyRead;
    std::function<void()> m_onBytesWritten;
};

} // namespace

ModemLineSetter modemLineSetter(SerialLine::ModemLine line)
{
    switch (line) {
    case SerialLine::ModemLine::DataTerminalReady:
        return &QSerialPort::setDataTerminalReady;
    case SerialLine::ModemLine::RequestToSend:
        return &QSerialPort::setRequestToSend;
    }
    // Getting here is undefined behaviour, so a new ModemLine value needs its own case above.
    Q_UNREACHABLE();
    return nullptr;
}

// The port is only named here; nothing is opened until the caller, who owns the result, calls
// open().
std::unique_ptr<LineTransport> makeSerialPortTransport(const QString &path)
{
    return std::make_unique<SerialPortTransport>(path);
}

std::unique_ptr<LineTransport> makeLineTransport(const QString &port)
{
    LineTransportSource source;
    {
        // The function is copied under the lock and called after its release: the mutex is not
        // recursive, so a source that itself called setLineTransportSource() would otherwise lock
        // up.
        std::lock_guard lock(sourceMutex());
        source = theSource();
    }
    if (source) {
        // The source sees the name as given; only the serial fallback below turns it into a device
        // path. A null result means the name is not the source's.
        if (std::unique_ptr<LineTransport> transport = source(port))
            return transport;
    }
    return makeSerialPortTransport(serialDevicePath(port));
}

LineTransportSource setLineTransportSource(LineTransportSource source)
{
    std::lock_guard lock(sourceMutex());
    // Swapped in one step under the lock, so no caller sees a half-replaced function. A
    // makeLineTransport() that has already taken its copy still finishes with the old source.
    return std::exchange(theSource(), std::move(source));
}
