#pragma once

#include <QtGlobal>
#include <functional>

// The millisecond tick count: a monotonic clock cut to 32 bits, so that
// "now - start" in unsigned arithmetic is right across its wrap.
quint32 TickCount();

// Elapsed ms since Run.WaitStart, modulo 2^32.
quint32 ElapsedSinceWaitStart();

// One pass of a wait: processes the pending events, or, when there are none,
// blocks in the event loop until the next event arrives or timeoutMs has
// passed. Costs no CPU while nothing happens and adds no latency when
// something does.
void PumpEventsOnce(int timeoutMs);

// The pause shared by the exception pause and the upload pause:
// Run.WaitStart := now, then pump events until `ms` have elapsed,
// Run.StopRequested() is set or `endsEarly`, when given, says so (tested
// before each pass, in that order).
void PauseWithEvents(int ms, const std::function<bool()> &endsEarly = {});
