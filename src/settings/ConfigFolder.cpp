#include "settings/ConfigFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString &overrideFolder()
{
    static QString folder;
    return folder;
}

bool folderIsWritable(const QString &folder)
{
    // QFileInfo::isWritable looks at permission bits only; a real probe also
    // catches read-only mounts and ACLs.
    QTemporaryFile probe(folder + QStringLiteral("/.vr30-probe-XXXXXX"));
    return probe.open();
}

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

// The folder holds the settings with their enciphered passwords, the log and
// the embedded database: one the program makes is its user's alone. Folders
// above it that mkpath makes on the way keep the usual mode.
bool makePrivateFolder(const QString &folder)
{
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    return QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           QFileInfo(folder).isDir();
}

QString perUserFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config");
    folder += QStringLiteral("/vr30-collector");
    if (!QFileInfo(folder).isDir())
        makePrivateFolder(folder);
    return folder;
}

QString absoluteClean(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace

namespace ConfigFolder {

void setOverride(const QString &folder)
{
    overrideFolder() = folder;
}

QString path()
{
    if (!overrideFolder().isEmpty())
        return absoluteClean(overrideFolder());
    const QString fromEnv = qEnvironmentVariable("VR30_CONFIG_DIR");
    if (!fromEnv.isEmpty())
        return absoluteClean(fromEnv);
    // Cached: the probe touches the disk, and the answer does not change while we run.
    static const QString chosen = [] {
        const QString exeFolder = absoluteClean(executableFolder());
        return !isSystemProgramFolder(exeFolder) && folderIsWritable(exeFolder)
                   ? exeFolder
                   : absoluteClean(perUserFolder());
    }();
    return chosen;
}

bool makeIfAbsent()
{
    const QString folder = path();
    return QFileInfo(folder).isDir() || makePrivateFolder(folder);
}

bool isSystemProgramFolder(const QString &folder)
{
    // Root can write /usr/bin, so the writability probe alone would put root's
    // settings and database among the system's programs, where the package
    // manager neither expects nor removes them. A build tree, even one under
    // /usr/src, keeps its files beside the executable as before.
    static const char *const programFolders[] = {"/bin",       "/sbin",           "/usr/bin",
                                                 "/usr/sbin",  "/usr/local/bin",  "/usr/local/sbin",
                                                 "/usr/games", "/usr/local/games"};
    const QString clean = QDir::cleanPath(folder);
    for (const char *programFolder : programFolders)
        if (clean == QLatin1String(programFolder))
            return true;
    return false;
}

QString filePath(const QString &fileName)
{
    return path() + QLatin1Char('/') + fileName;
}

QString iniPath(const QString &baseName)
{
    if (baseName.isEmpty())
        return filePath(QString::fromLatin1(MainIniName));
    return filePath(baseName + QStringLiteral(".ini"));
}

} // namespace ConfigFolder
