#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// Root reads and writes every file whatever its mode, and the build machines
// run the tests as root: the checks of unreadable and read-only files run in
// a child process that has given up root rights for those of "nobody".
namespace WithoutRoot {

constexpr uid_t Nobody = 65534;
// The exit code of a child that could not give up root rights.
constexpr int CannotDrop = 90;

// Runs `check` in a child process without root rights and returns its exit
// code (-1 when it did not exit). The child must not use the test macros:
// it tells what it found by its exit code.
inline int inChild(const std::function<int()> &check)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0 ||
                setresuid(Nobody, Nobody, Nobody) != 0)
                _exit(CannotDrop);
        }
        _exit(check());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// For QProcess::setChildProcessModifier: the program started runs as
// "nobody" (when the test runs as root; otherwise as the test's user). A
// child that cannot give up root ends with CannotDrop.
inline void becomeNobody()
{
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0 ||
                           setresuid(Nobody, Nobody, Nobody) != 0))
        _exit(CannotDrop);
}

// Gives `path` and all below it to the user the child runs as, so that it
// stands to them as a user's own folder stands to the user. Nothing to do
// when the test does not run as root.
inline bool handOver(const QString &path)
{
    if (geteuid() != 0)
        return true;
    const auto give = [](const QString &p) {
        return ::lchown(QFile::encodeName(p).constData(), Nobody, Nobody) == 0;
    };
    bool ok = give(path);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = give(it.next()) && ok;
    return ok;
}

// A copy of a program of the build that "nobody" can start. The clone, and
// so the build, may sit in a folder only its owner may enter (root's home, a
// private temporary folder): exec of the build's own file fails there. The
// programs link our libraries statically and take Qt from the system, so the
// file alone runs anywhere.
class ReachableCopy
{
public:
    explicit ReachableCopy(const QString &program)
        : m_dir(QStringLiteral("/tmp/vr30-program-XXXXXX"))
    {
        if (!m_dir.isValid())
            return;
        const QString copy = m_dir.filePath(QFileInfo(program).fileName());
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        if (QFile::copy(program, copy) && QFile::setPermissions(copy, everyone) &&
            QFile::setPermissions(m_dir.path(), everyone))
            m_path = copy;
    }
    // Empty when the copy could not be made.
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace WithoutRoot
