#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// One INI file read and written the way the Windows profile functions do it:
// sections and keys matched without letter case, blanks around keys and values
// dropped, the value being the text after the first "=", a matching pair of
// quotes around a value removed on reading, a written key replaced in place,
// a new key at the end of its section, a new section at the end of the file.
// Nothing is cached: every call reads the file again.
class IniFile
{
public:
    static constexpr int MaxValueLength = 2047;

    explicit IniFile(const QString &path);

    QString path() const { return m_path; }

    // The stored value, or empty text when the file, section or key is absent.
    QString value(const QString &section, const QString &key) const;

    // Stores the value and puts it on disk before returning. The file is
    // replaced through a temporary file in the same folder, so a failed write
    // leaves the old file whole. Throws AppError("Unable to write to <path>").
    void setValue(const QString &section, const QString &key, const QString &value);

private:
    struct Line
    {
        QByteArray raw;    // the line's bytes without its line end
        QByteArray ending; // its line end as found ("\r\n", "\n"), empty for new lines
        bool isSection = false;
        QString name; // section name, or key name
        bool hasValue = false;
        QString value; // key lines with "=" only
    };

    static Line parse(const QByteArray &raw);
    QVector<Line> load(bool *endsWithCrLf) const;
    // Index of the first section header matching the name, or -1.
    static int findSection(const QVector<Line> &lines, const QString &section);
    // Index of the matching key inside the section that starts at sectionIndex, or -1.
    static int findKey(const QVector<Line> &lines, int sectionIndex, const QString &key);

    QString m_path;
};
