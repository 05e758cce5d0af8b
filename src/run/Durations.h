#pragma once

// The fixed durations of the product, in milliseconds, in one place. The
// defaults are the product's; a run context carries its own copy, which tests
// shorten so the suite runs in seconds.
struct FixedDurations
{
    int portOpenWait = 2000;      // waiting for the port's open notification
    int exceptionPause = 5000;    // after an exception reply ("Wait while scanning memory...")
    int longRetryTimeout = 25000; // reply timeout of the second and third record-read ladders
    int uploadPause = 200;        // after each record sent to the cloud
    int windowLockWait = 60000;   // the window waiting for another run to let the configuration folder go
};
