#pragma once

#include <QByteArray>
#include <QProcess>
#include <QScopeGuard>
#include <QString>
#include <QTemporaryDir>

// A MariaDB server of one test's own (tests/scripts/mariadb.sh), for tests
// that stop and start it: the shared server serves other tests meanwhile.
// Needs VR30_MARIADB_SCRIPT, which vr30_require_mariadb() sets.
class PrivateMariaDb
{
public:
    static bool scriptKnown() { return !qEnvironmentVariableIsEmpty("VR30_MARIADB_SCRIPT"); }

    // Starts the server and points VR30_MARIADB_CONF at it.
    bool start()
    {
        m_sharedConf = qgetenv("VR30_MARIADB_CONF");
        m_started = run(QStringLiteral("start"));
        if (m_started)
            qputenv("VR30_MARIADB_CONF", (m_state.path() + QStringLiteral("/connection.ini")).toLocal8Bit());
        return m_started;
    }
    // Stops the server process; the data stays for restart().
    bool kill() { return run(QStringLiteral("kill")); }
    bool restart() { return run(QStringLiteral("restart")); }
    // Freezes the server process (SIGSTOP) and lets it go on (SIGCONT).
    bool pause() { return run(QStringLiteral("pause")); }
    bool resume() { return run(QStringLiteral("resume")); }
    // Lets a paused server go on when the returned guard goes, unless it is
    // dismissed: declared after what still needs the server at the test's end
    // (its database dropped), so a failed check never leaves it frozen.
    [[nodiscard]] auto resumeAtExit()
    {
        return qScopeGuard([this] { resume(); });
    }

    ~PrivateMariaDb()
    {
        if (m_started)
            run(QStringLiteral("stop"));
        // Back to the shared server for the tests that follow.
        if (m_sharedConf.isEmpty())
            qunsetenv("VR30_MARIADB_CONF");
        else
            qputenv("VR30_MARIADB_CONF", m_sharedConf);
    }

private:
    bool run(const QString &command) const
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedChannels);
        script.start(QStringLiteral("sh"),
                     {qEnvironmentVariable("VR30_MARIADB_SCRIPT"), command, m_state.path()});
        return script.waitForFinished(120000) && script.exitStatus() == QProcess::NormalExit &&
               script.exitCode() == 0;
    }

    QTemporaryDir m_state;
    QByteArray m_sharedConf;
    bool m_started = false;
};

// Starts `server` for the running test: a skip when the program runs by hand
// (no script known), a failure when it does not start.
#define PRIVATE_MARIADB_START(server)                                                                        \
    do {                                                                                                     \
        if (!PrivateMariaDb::scriptKnown())                                                                  \
            QSKIP("VR30_MARIADB_SCRIPT is not set (run the test through ctest)");                            \
        QVERIFY((server).start());                                                                           \
    } while (0)
