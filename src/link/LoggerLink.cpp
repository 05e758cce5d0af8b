/*
 * Gives every LoggerLink the retry ladder, built only on the subclass's readBlock and deviceLost.
 */
#include "link/LoggerLink.h"

RegisterReply LoggerLink::readWithRetries(const RunContext &run, int registerNumber, int count, int timeoutMs,
                                          const std::function<void()> &beforeRetry)
{
    for (int attempt = 1;; ++attempt) {
        RegisterReply reply = readBlock(run, registerNumber, count, timeoutMs);
        if (reply.ok() || attempt == 3 || deviceLost())
            return reply;
        // A busy reply is still retried, only without running beforeRetry first.
        if (beforeRetry && !reply.busy)
            beforeRetry();
    }
}
