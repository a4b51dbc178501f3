#pragma once
// The serial port object of the board link: a port that never waits, on
// top of QSerialPort, that says how its last call ended (lastError()) as
// QSerialPort does. Bytes arrive and leave from the event loop; the board
// session (board_session.h) moves an exchange on from its handlers.

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class LineTransport;

// What the port holds at most. A device that sends more than the tool takes
// (a chatty device, a stream without line ends) is held back, or loses bytes,
// instead of filling memory.
constexpr qsizetype ReadBufferBytes = 64 * 1024;   // the port's own input buffer
constexpr qsizetype MaxLineBytes = 4096;           // a reply line; a longer one is cut
// Received bytes held at most: the port's buffer, and what was taken from it
// (lines not yet handed out, at most one buffer's worth, and a partial line).
constexpr qsizetype MaxBufferedBytes = 2 * ReadBufferBytes + MaxLineBytes;

class SerialLine
{
public:
    SerialLine();
    // Release: if the port is open, discard pending input and output,
    // switch RTS and DTR off and close it.
    ~SerialLine();
    SerialLine(const SerialLine &) = delete;
    SerialLine &operator=(const SerialLine &) = delete;

    // How the last call ended.
    enum class Error {
        NoError,
        NotOpen,     // a call on a port that is not open
        PortError,   // an open, line setting or I/O failure (see errorText)
        Lost,        // the device is gone (adapter unplugged); the port is closed
    };

    // Open for exclusive reading and writing (see serialDevicePath); on
    // success DTR and RTS are switched on and both directions purged.
    void connect(const QString &port);
    // The line's settings, as QSerialPort takes them; DTR and RTS are
    // switched on again after them.
    void setLineSettings(qint32 baudRate, QSerialPort::DataBits dataBits, QSerialPort::Parity parity,
                         QSerialPort::StopBits stopBits, QSerialPort::FlowControl flowControl);
    // Hands the bytes to the port and returns at once; they go out from
    // the event loop, and bytesToWrite() counts those still held.
    void sendString(const QByteArray &data);
    qint64 bytesToWrite() const;
    // How long the line may take for its held bytes at its baud rate,
    // generously: a line that has not taken them by then never will (flow
    // control held off, an adapter that takes nothing).
    int drainLimitMs() const;
    // The next line that has ended (CR LF, LF or CR alone ends it), without
    // its end; false when none has. A line longer than MaxLineBytes is
    // handed out cut to that length, and the rest of it, up to its end, is
    // dropped. Never waits: what has arrived is looked at.
    bool takeLine(QByteArray &line);
    // Bytes of a line that has not ended are held.
    bool lineArriving() const { return !m_rx.isEmpty() && !m_dropping; }
    // Discard every received byte not yet handled (a partial line too) and
    // every byte not yet sent.
    void purge();
    // Drops what has arrived without handing it out (a line that is still
    // arriving is dropped as it comes).
    void dropArrived();
    // The steady clock (ms) of the last byte received or sent.
    qint64 lastActivityMs() const { return m_lastActivityMs; }

    // The device is gone (unplugged adapter, closed pseudo-terminal): the
    // port has been closed and every operation fails with Error::Lost. The
    // handler runs once, from the event loop, when that is noticed outside a
    // call (a send that notices it just ends with Error::Lost).
    bool lost() const { return m_lost; }
    void setLostHandler(std::function<void()> handler);
    // Called from the event loop when bytes have arrived, and when bytes
    // held for sending have gone out.
    void setReadyReadHandler(std::function<void()> handler);
    void setBytesWrittenHandler(std::function<void()> handler);
    // Received bytes held, in the port and here.
    qsizetype bufferedBytes() const;

    Error lastError() const { return m_lastError; }
    QString errorText() const;
    // Switches a modem line as the port does. Tests put a writer of their
    // own here to see which lines are switched when (a pseudo-terminal has
    // none); it returns whether the line was set.
    enum class ModemLine { DataTerminalReady, RequestToSend };
    using ModemLineWriter = std::function<bool(ModemLine line, bool on)>;
    void setModemLineWriter(ModemLineWriter writer);

    // Why the last connect failed, as far as the system said.
    enum class OpenProblem { None, NoSuchDevice, NotPermitted, InUse, Other };
    OpenProblem lastOpenProblem() const { return m_openProblem; }
    bool isOpen() const;

private:
    void setError(Error error, const QString &text);
    void setPortError(const QString &what);   // Error::PortError with the port's own text
    bool setModemLines(bool on);              // false only for a real line failure
    bool setModemLine(ModemLine line, bool on);
    void release();
    bool takeArrived();                       // moves what the port holds to m_rx
    bool findLine(QByteArray &line);          // the next line in m_rx, if one has ended or is cut
    bool noticeLost(QSerialPort::SerialPortError portError);   // true when the error means the device is gone

    std::unique_ptr<LineTransport> m_port;   // the serial port, or the built-in board
    QByteArray m_rx;   // received bytes not yet handed out as a line
    qsizetype m_scanned = 0;   // bytes of m_rx already searched for a line end
    bool m_dropping = false;   // dropping the rest of a line that was cut
    bool m_afterCarriageReturn = false;   // the last line ended in a CR: an LF next is its pair
    qint64 m_lastActivityMs = 0;  // steady clock of the last byte received or sent
    bool m_lost = false;
    std::function<void()> m_onLost;
    std::function<void()> m_onReadyRead;
    std::function<void()> m_onBytesWritten;
    ModemLineWriter m_modemLineWriter;
    Error m_lastError = Error::NoError;
    QString m_errorText;
    OpenProblem m_openProblem = OpenProblem::None;
};

// Whether a port error means the device is gone: a resource, read or write
// error on a line that has hung up (handle: the port's descriptor or
// HANDLE; on Windows a removed adapter's access denied counts as such an
// error). On a line that is still there such an error is no loss. A line
// without a handle (one inside the program) is gone at a resource error.
bool portErrorMeansGone(QSerialPort::SerialPortError portError, qintptr handle);

// The names of the serial ports present, as the system gives them.
QStringList serialPortNames();
// Tests replace where the port names come from; an empty function restores
// the system's list.
void setSerialPortNameSource(std::function<QStringList()> source);

// "COM" + n (any case, n >= 1) -> \\.\COMn on Windows; on other systems a
// bare name such as ttyUSB0 -> /dev/ttyUSB0 and a path stands as it is.
QString serialDevicePath(const QString &port);
// The same rule with the system chosen by the caller, so that both rules
// can be checked on any system.
QString serialDevicePathFor(const QString &port, bool windowsNames);
