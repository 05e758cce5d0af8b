#pragma once

#include <QtGlobal>

// The state of the long command that is running (a download or an upload),
// shared by every wait of the program. Touched only on the user-interface thread.
class RunState
{
public:
    // The one stop flag: every wait tests it, and so do the record loops of
    // the download and the upload.
    bool StopRequested() const { return m_stopRequested; }
    // The one way to raise it: Stop, Cancel, closing the window, Ctrl-C, and
    // the download's own ending (Kapat, a failure that ends it, the end of
    // memory). Waits see it at their next test.
    void requestStop() { m_stopRequested = true; }
    // A command clears it as its own work begins: the download once the port
    // is open, the upload as it starts.
    void clearStopRequest() { m_stopRequested = false; }

    // Start of the current timed wait, in TickCount() ms. One value for every
    // wait: a wait started inside another restarts the outer one's clock.
    quint32 WaitStart = 0;

private:
    bool m_stopRequested = false;
};

extern RunState Run;
