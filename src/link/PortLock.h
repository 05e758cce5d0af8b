#pragma once

#include <QString>

// Who holds a serial port, as far as its lock file tells. The serial port
// layer locks a port with a file "LCK..<name>" in the first usable of the
// system's lock folders, holding the process id and program name of the
// holder; a second open of the same port fails on that lock.
struct PortLockHolder
{
    qint64 pid = 0;  // 0: no live holder is known
    QString program; // the holder's program name, when known
};

// The live holder of the lock on the device at `devicePath`, if any.
PortLockHolder FindPortLockHolder(const QString &devicePath);

// The message for a port that another run or program holds: that it is in
// use and, when the lock file tells, by which process.
QString PortInUseText(const QString &devicePath);
