// The link's transport to a virtual board served inside the program (on
// Windows the built-in board of --demo and the tests' boards): the port is
// the board's name, the bytes those the board sends on its line.
//
// Every program that links the `driversetting` library has this file's
// object (not only the library's), so the link knows the in-process boards
// from the start.

#include "boardsim/in_process_line.h"
#include "link/line_transport.h"

#include <QMetaObject>
#include <atomic>
#include <QObject>

namespace {

class BuiltInBoardTransport : public LineTransport
{
public:
    explicit BuiltInBoardTransport(std::shared_ptr<virtualboard::HostLine> line) : m_line(std::move(line)) {}
    ~BuiltInBoardTransport() override { close(); }

    bool open() override
    {
        switch (m_line->open()) {
        case virtualboard::HostLine::OpenResult::Opened:
            break;
        case virtualboard::HostLine::OpenResult::InUse:
            m_problem = SerialLine::OpenProblem::InUse;
            setError(QSerialPort::PermissionError, QStringLiteral("the board's line is open already"));
            return false;
        case virtualboard::HostLine::OpenResult::Gone:
            m_problem = SerialLine::OpenProblem::NoSuchDevice;
            setError(QSerialPort::DeviceNotFoundError, QStringLiteral("the board is gone"));
            return false;
        }
        m_open = true;
        m_problem = SerialLine::OpenProblem::None;
        // The board closing its line while nobody waits on it is told from
        // the event loop, as a serial port tells a device gone.
        m_line->setGoneHandler([this] {
            QMetaObject::invokeMethod(&m_context, [this] {
                if (m_open)
                    setError(QSerialPort::ResourceError, QStringLiteral("the board is gone"));
            }, Qt::QueuedConnection);
        });
        // Bytes for the host are told from the event loop, as a serial
        // port's readyRead; one notice at a time is enough, as it is
        // followed by a read of everything there.
        m_line->setArrivalHandler([this] {
            if (m_arrivalNoticed.exchange(true))
                return;
            QMetaObject::invokeMethod(&m_context, [this] {
                m_arrivalNoticed = false;
                if (m_open && m_onReadyRead)
                    m_onReadyRead();
            }, Qt::QueuedConnection);
        });
        return true;
    }
    SerialLine::OpenProblem openProblem() const override { return m_problem; }
    void close() override
    {
        if (!m_open)
            return;
        m_open = false;
        m_line->setGoneHandler(nullptr);
        m_line->setArrivalHandler(nullptr);
        m_line->close();
    }
    bool isOpen() const override { return m_open; }

    Error error() const override { return m_error; }
    QString errorString() const override { return m_errorText; }
    void clearError() override
    {
        m_error = QSerialPort::NoError;
        m_errorText.clear();
    }
    void setErrorHandler(std::function<void(Error)> handler) override { m_onError = std::move(handler); }
    QObject *context() override { return &m_context; }
    qintptr handle() const override { return -1; }

    // The board keeps the pace of 9600 baud 8N1 whatever the host sets.
    bool setBaudRate(qint32 baud) override { return m_baud = baud, true; }
    qint32 baudRate() const override { return m_baud; }
    bool setDataBits(QSerialPort::DataBits) override { return true; }
    bool setParity(QSerialPort::Parity) override { return true; }
    bool setStopBits(QSerialPort::StopBits) override { return true; }
    bool setFlowControl(QSerialPort::FlowControl flow) override { return m_flow = flow, true; }
    QSerialPort::FlowControl flowControl() const override { return m_flow; }
    bool setModemLine(SerialLine::ModemLine, bool) override { return true; }   // no such wires

    bool clear() override
    {
        if (!live())
            return false;
        m_line->clear();
        return true;
    }
    qint64 write(const QByteArray &data) override
    {
        if (!live())
            return -1;
        if (!m_line->write(data.constData(), static_cast<std::size_t>(data.size()))) {
            goneNow();
            return -1;
        }
        return data.size();
    }
    qint64 bytesToWrite() const override { return 0; }   // the board has taken them
    QByteArray readAll() override { return m_open ? QByteArray::fromStdString(m_line->readAll()) : QByteArray(); }
    qint64 bytesAvailable() const override { return m_open ? static_cast<qint64>(m_line->available()) : 0; }
    void setReadyReadHandler(std::function<void()> handler) override { m_onReadyRead = std::move(handler); }
    void setBytesWrittenHandler(std::function<void()>) override {}   // nothing is ever held

private:
    void setError(Error error, const QString &text)
    {
        m_error = error;
        m_errorText = text;
        if (m_onError)
            m_onError(error);
    }
    void goneNow() { setError(QSerialPort::ResourceError, QStringLiteral("the board is gone")); }
    // Open and the board still there; else the error set.
    bool live()
    {
        if (!m_open) {
            setError(QSerialPort::NotOpenError, QStringLiteral("Device is not open"));
            return false;
        }
        if (m_line->gone()) {
            goneNow();
            return false;
        }
        return true;
    }

    std::shared_ptr<virtualboard::HostLine> m_line;
    QObject m_context;
    bool m_open = false;
    SerialLine::OpenProblem m_problem = SerialLine::OpenProblem::None;
    Error m_error = QSerialPort::NoError;
    QString m_errorText;
    std::function<void(Error)> m_onError;
    std::function<void()> m_onReadyRead;
    std::atomic<bool> m_arrivalNoticed{false};
    qint32 m_baud = 9600;
    QSerialPort::FlowControl m_flow = QSerialPort::NoFlowControl;
};

const bool g_offered = [] {
    setLineTransportSource([](const QString &port) -> std::unique_ptr<LineTransport> {
        std::shared_ptr<virtualboard::HostLine> line = virtualboard::findInProcessLine(port.toStdString());
        if (!line)
            return nullptr;
        return std::make_unique<BuiltInBoardTransport>(std::move(line));
    });
    return true;
}();

} // namespace
