// Serial ports on Windows: COM devices, opened by one program at a time.

#include "link/port_system.h"

#include <windows.h>

namespace portsystem {

SerialLine::OpenProblem whyNotOpened(const QString &, QSerialPort::SerialPortError error)
{
    using Problem = SerialLine::OpenProblem;
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return Problem::NoSuchDevice;
    case QSerialPort::PermissionError:
        // ERROR_ACCESS_DENIED: Windows lets one program at a time open a
        // COM port, and a port has no permissions of its own to refuse.
        return Problem::InUse;
    default:
        return Problem::Other;
    }
}

bool holdExclusively(QSerialPort &)
{
    return true;   // QSerialPort opens the port without sharing it
}

bool modemLineRefusalIsHarmless(QSerialPort &port, SerialLine::ModemLine line, bool on)
{
    if (port.error() == QSerialPort::NoError || port.error() == QSerialPort::UnsupportedOperationError)
        return true;
    if (port.error() != QSerialPort::UnknownError)
        return false;
    // QSerialPort gives ERROR_NOT_SUPPORTED no code of its own. That is a
    // driver saying its line has no such wire (Wine's COM port on a
    // pseudo-terminal says so for DTR), what Unix reports as an
    // unsupported operation; any other failure of the line is reported.
    // The call is made once more to see the system's code.
    const DWORD function = line == SerialLine::ModemLine::DataTerminalReady ? (on ? SETDTR : CLRDTR)
                                                                            : (on ? SETRTS : CLRRTS);
    if (EscapeCommFunction(reinterpret_cast<HANDLE>(port.handle()), function))
        return true;
    return GetLastError() == ERROR_NOT_SUPPORTED;
}

bool errorMayMeanGone(QSerialPort::SerialPortError error)
{
    // A USB adapter pulled out fails reads and writes with access denied,
    // which QSerialPort reports as a permission error.
    return error == QSerialPort::ReadError || error == QSerialPort::WriteError || error == QSerialPort::PermissionError;
}

bool lineHungUp(qintptr handle)
{
    // A port whose device is gone refuses even the question for its state.
    DWORD errors = 0;
    COMSTAT status{};
    return !ClearCommError(reinterpret_cast<HANDLE>(handle), &errors, &status);
}

} // namespace portsystem
