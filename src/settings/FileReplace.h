#pragma once

#include <QByteArray>
#include <QString>

// Puts a whole new content in place of a file so that the file holds either
// its old bytes or the new ones, never a part of them: the content goes to a
// temporary file in the same folder, every write, the flush to disk and the
// close are checked, and only then is the temporary file renamed over the
// target. A symbolic link is followed, so the file it points to is replaced
// and the link stays. The permissions of a file that is replaced are kept; a
// new file gets those `newFile` asks for.
namespace FileReplace {

enum class NewFile {
    Shared,  // 0666 less the umask: a file other programs read (a health report)
    Private, // 0600: settings and logs, which may hold enciphered passwords and plant data
};

// False when any step failed (a full disk, a file size limit, a read-only
// folder, ...): the old file, or its absence, is then left exactly as it was
// and no temporary file stays behind. *errorText (if given) then tells the
// system's reason, e.g. "No space left on device".
bool replaceContent(const QString &path, const QByteArray &content, NewFile newFile,
                    QString *errorText = nullptr);

} // namespace FileReplace
