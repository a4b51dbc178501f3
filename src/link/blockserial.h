#pragma once
// The serial port object of the board link: a blocking port with result
// codes instead of exceptions, on top of QSerialPort.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QSerialPort;

// Result codes of TBlockSerial::LastError(); 0 is success.
constexpr int ErrNone = 0;
constexpr int ErrTimeout = 9997;     // no byte for the whole receive time-out
constexpr int ErrNotOpen = 9998;     // operation on a port that is not open
constexpr int ErrPortError = 9999;   // open, line setting or I/O failure (see ErrorText)

class TBlockSerial
{
public:
    TBlockSerial();
    // Release: if the port is open, discard pending input and output,
    // switch RTS and DTR off and close it.
    ~TBlockSerial();
    TBlockSerial(const TBlockSerial &) = delete;
    TBlockSerial &operator=(const TBlockSerial &) = delete;

    // Open for exclusive reading and writing (see SerialDevicePath); on
    // success DTR and RTS are switched on and both directions purged.
    void Connect(const QString &port);
    // Line settings: parity letters N O E M S (either case), stop code
    // 0 = one, 1 = one and a half, 2 = two stop bits.
    void Config(int baud, int bits, char parity, int stop, bool softflow, bool hardflow);
    // Hands the bytes to the port; returns when they are written.
    void SendString(const QByteArray &data);
    // The next line ending in CR LF, without that pair. When no byte arrives
    // for timeoutMs: an empty result and LastError() = ErrTimeout; bytes
    // already received stay for the next line.
    QByteArray RecvString(int timeoutMs);
    // Discard every received byte not yet handled (a partial line too) and
    // every byte not yet sent.
    void Purge();

    int LastError() const { return m_lastError; }
    QString ErrorText() const;
    bool IsOpen() const;

private:
    void SetError(int code, const QString &text);
    void SetPortError(const QString &what);   // ErrPortError with the port's own text
    bool SetModemLines(bool on);              // false only for a real line failure
    void Release();

    std::unique_ptr<QSerialPort> m_port;
    QByteArray m_rx;   // received bytes not yet handed out as a line
    qsizetype m_scanned = 0;   // bytes of m_rx already searched for CR LF
    int m_lastError = ErrNone;
    QString m_errorText;
};

// The serial ports present, separated by commas, empty when there is none.
QString GetSerialPortNames();
// Tests replace where the port names come from; an empty function restores
// the system's list.
void SetSerialPortNameSource(std::function<QString()> source);

// "COM" + n (any case, n >= 1) -> \\.\COMn on Windows; on other systems a
// bare name such as ttyUSB0 -> /dev/ttyUSB0 and a path stands as it is.
QString SerialDevicePath(const QString &port);
// The same rule with the system chosen by the caller, so that both rules
// can be checked on any system.
QString SerialDevicePathFor(const QString &port, bool windowsNames);
