#pragma once

#include "cloud/HttpFetch.h"

// Records that failed, one after another, to reach the server the same way.
// A server that is not there fails every record alike; sending on would cost
// each remaining record a try and a pause and say nothing new. Any other
// outcome (a reply of any kind, a failure after the connection was made, or
// another way of not reaching the server) ends the streak.
class ConnectionFailureStreak
{
public:
    explicit ConnectionFailureStreak(int limit)
        : m_limit(limit)
    {}

    // One record's try; true once `limit` tries in a row failed the same way.
    bool add(ConnectionFailure failure)
    {
        m_length = failure == ConnectionFailure::None ? 0 : failure == m_failure ? m_length + 1 : 1;
        m_failure = failure;
        return m_length >= m_limit;
    }
    int length() const { return m_length; }
    ConnectionFailure failure() const { return m_failure; }

private:
    int m_limit;
    int m_length = 0;
    ConnectionFailure m_failure = ConnectionFailure::None;
};
