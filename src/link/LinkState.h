#pragma once

#include <QByteArray>
#include <QtGlobal>

// The process-wide state of the logger link, shared by the serial exchange,
// the download and the cloud sender. Touched only on the user-interface thread.
struct LinkState
{
    qint32 ReplyTimeout = 0;    // ms; 0 or below: no wait at all
    qint32 DeviceAddress = 1;   // frames carry its low 8 bits
    QByteArray ReceiveBuffer;   // bytes received since the current request was written
    bool PortOpen = false;      // between the port's open and close notifications
    bool StopRequested = false; // the one stop flag: Stop and Cancel set it, every wait tests it
    quint32 WaitStart = 0;      // start of the current timed wait, in TickCount() ms
};

extern LinkState Link;
