#pragma once
// What SerialLine reaches a board through: a serial port (QSerialPort), or
// a board served inside the program that speaks the same bytes. The
// members are QSerialPort's, with its error codes; a transport that has no
// line settings takes them as a port would.

#include "link/serial_line.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

#include <functional>
#include <memory>

class QObject;

class LineTransport
{
public:
    using Error = QSerialPort::SerialPortError;
    virtual ~LineTransport() = default;

    // Opens for exclusive reading and writing; on failure error() and
    // errorString() say why, and openProblem() what the user can do.
    virtual bool open() = 0;
    virtual SerialLine::OpenProblem openProblem() const = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    virtual Error error() const = 0;
    virtual QString errorString() const = 0;
    virtual void clearError() = 0;
    // Called with each error as it is set, outside a call too (the device
    // gone while nothing waits on it), from the event loop of the thread
    // that opened the transport.
    virtual void setErrorHandler(std::function<void(Error)> handler) = 0;
    // Queued calls that must not outlive the transport are made in this
    // object's context.
    virtual QObject *context() = 0;
    // The system's handle of the line (-1: none), for portsystem::lineHungUp().
    virtual qintptr handle() const = 0;

    virtual bool setBaudRate(qint32 baud) = 0;
    virtual qint32 baudRate() const = 0;
    virtual bool setDataBits(QSerialPort::DataBits bits) = 0;
    virtual bool setParity(QSerialPort::Parity parity) = 0;
    virtual bool setStopBits(QSerialPort::StopBits stopBits) = 0;
    virtual bool setFlowControl(QSerialPort::FlowControl flow) = 0;
    virtual QSerialPort::FlowControl flowControl() const = 0;
    // Switches DTR or RTS; true also where the line has no such wire and
    // the system says so (a pseudo-terminal, an adapter without them).
    virtual bool setModemLine(SerialLine::ModemLine line, bool on) = 0;

    // Drops what is held of both directions, here and in the system.
    virtual bool clear() = 0;
    // Hands bytes on; they go out from the event loop (bytesToWrite()
    // counts what is still held here).
    virtual qint64 write(const QByteArray &data) = 0;
    virtual qint64 bytesToWrite() const = 0;
    virtual QByteArray readAll() = 0;
    virtual qint64 bytesAvailable() const = 0;
    // Called from the event loop of the thread that opened the transport:
    // when new bytes have arrived, and when bytes held for writing have
    // gone out. Nothing here ever waits.
    virtual void setReadyReadHandler(std::function<void()> handler) = 0;
    virtual void setBytesWrittenHandler(std::function<void()> handler) = 0;
};

// Which of QSerialPort's setters switches a modem line: DTR is the data
// terminal ready line, RTS the request to send.
using ModemLineSetter = bool (QSerialPort::*)(bool set);
ModemLineSetter modemLineSetter(SerialLine::ModemLine line);

// The transport for a port: the one a source (setLineTransportSource)
// gives for the name, else the serial port at serialDevicePath(port).
std::unique_ptr<LineTransport> makeLineTransport(const QString &port);
// Where transports other than serial ports come from (the built-in board):
// the source gives one for a name it knows, null for any other. An empty
// function leaves serial ports alone. Returns the source it replaces, so
// that a test can put it back.
using LineTransportSource = std::function<std::unique_ptr<LineTransport>(const QString &port)>;
LineTransportSource setLineTransportSource(LineTransportSource source);

// The serial port at a device path.
std::unique_ptr<LineTransport> makeSerialPortTransport(const QString &path);
