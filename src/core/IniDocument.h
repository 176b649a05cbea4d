#pragma once
// A settings-format file held as its lines, read and changed the way the Windows profile
// functions do: sections and keys matched without letter case, the value after the first "=",
// blanks trimmed, a pair of enclosing quotes dropped. A change replaces or inserts one line
// and leaves every other byte of the file as it was.

#include <QByteArray>
#include <QList>
#include <QString>

namespace vz {

class IniDocument
{
public:
    static IniDocument fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;

    // Empty text when the section or key is absent.
    QString value(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);

private:
    struct Line
    {
        QByteArray text;
        QByteArray eol; // "\r\n", "\n" or empty for a last line without a line end
    };

    struct Range
    {
        int header = -1; // line index of "[section]"
        int end = -1; // one past the section's last line
    };

    Range findSection(const QString &section) const;
    int findKey(const Range &range, const QString &key) const;

    QList<Line> m_lines;
};

} // namespace vz
