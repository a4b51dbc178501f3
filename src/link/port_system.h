#pragma once
// What the system says about a serial port beyond QSerialPort: one header,
// a file per system (port_system_unix.cpp, port_system_windows.cpp).

#include "link/serial_line.h"

#include <QSerialPort>
#include <QString>

namespace portsystem {

// A port QSerialPort would not open, looked at once more: whether the
// device is there, whether this user may open it, and whether another
// program holds it.
SerialLine::OpenProblem whyNotOpened(const QString &path, QSerialPort::SerialPortError error);
// Takes the device itself for this program, beyond what QSerialPort takes;
// false when another program holds it.
bool holdExclusively(QSerialPort &port);
// Whether a refusal of DTR or RTS (the port's error set by the refusal)
// says only that the line has no such wire.
bool modemLineRefusalIsHarmless(QSerialPort &port, SerialLine::ModemLine line, bool on);
// Whether a port error of an open port may mean the device is gone, when
// the line has hung up too (lineHungUp).
bool errorMayMeanGone(QSerialPort::SerialPortError error);
// Whether the system reports the line of the handle hung up or gone
// (POLLHUP, POLLERR or POLLNVAL of a descriptor; a COM port that no longer
// answers ClearCommError): an unplugged adapter, a closed pseudo-terminal.
bool lineHungUp(qintptr handle);

} // namespace portsystem
