/*
 * Splits the bytes into lines, each keeping its own line end, so toBytes gives back untouched
 * input byte for byte. A section lookup finds the first header whose name matches without letter
 * case and runs up to the next header. Key lookups scan only that range. Names and values cross to
 * and from QString as Windows-1252. setValue rewrites one line, inserts one, or appends a new
 * section at the end of the file.
 */
#include "core/IniDocument.h"

#include "core/Cp1252.h"

#include <optional>

namespace vz {

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

QByteArray trimBlanks(const QByteArray &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    // A CR counts as blank, so a CR that is not followed by LF is trimmed at the end of a line.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

std::optional<QString> sectionOf(const QByteArray &line)
{
    const QByteArray t = trimBlanks(line);
    if (!t.startsWith('['))
        return std::nullopt;
    // Text after the first ']' is ignored: "[Dades] ; x" names Dades.
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return decodeCp1252(trimBlanks(t.mid(1, close - 1)));
}

bool isComment(const QByteArray &trimmed)
{
    return trimmed.startsWith(';');
}

std::optional<QString> keyOf(const QByteArray &line)
{
    const QByteArray t = trimBlanks(line);
    // A line starting with ';' is never a key, even when it contains '='.
    if (t.isEmpty() || isComment(t))
        return std::nullopt;
    const qsizetype eq = t.indexOf('=');
    // A line without '=' inside a section is skipped rather than treated as a key.
    if (eq < 0)
        return std::nullopt;
    return decodeCp1252(trimBlanks(t.left(eq)));
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A value must stay on its own line: a line break in it would create other keys or sections.
QString oneLine(QString value)
{
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

} // namespace

IniDocument IniDocument::fromBytes(const QByteArray &bytes)
{
    IniDocument doc;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        // A last line without '\n' gets an empty eol; a file ending in '\n' gets no extra empty
        // line, because the loop stops once pos reaches the size.
        const qsizetype nl = bytes.indexOf('\n', pos);
        Line line;
        if (nl < 0) {
            line.text = bytes.mid(pos);
            pos = bytes.size();
        } else {
            // The nl > pos check keeps an empty line from reading the byte before its start.
            const bool cr = nl > pos && bytes[nl - 1] == '\r';
            line.text = bytes.mid(pos, nl - pos - (cr ? 1 : 0));
            line.eol = cr ? kCrLf : QByteArrayLiteral("\n");
            pos = nl + 1;
        }
        doc.m_lines.append(line);
    }
    return doc;
}

QByteArray IniDocument::toBytes() const
{
    QByteArray out;
    for (const Line &line : m_lines)
        out += line.text + line.eol;
    return out;
}

IniDocument::Range IniDocument::findSection(const QString &section) const
{
    Range r;
    for (int i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionOf(m_lines[i].text);
        if (!name)
            continue;
        // Only the first matching header counts: the next header of any name closes its range, so
        // a later section with the same name is never read or changed.
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (sameName(*name, section))
            r.header = i;
    }
    if (r.header >= 0)
        r.end = int(m_lines.size());
    return r;
}

int IniDocument::findKey(const Range &range, const QString &key) const
{
    for (int i = range.header + 1; i < range.end; ++i) {
        const auto name = keyOf(m_lines[i].text);
        // When a key appears twice, the first occurrence wins for both reading and writing.
        if (name && sameName(*name, key))
            return i;
    }
    return -1;
}

QString IniDocument::value(const QString &section, const QString &key) const
{
    const Range r = findSection(section);
    if (r.header < 0)
        return {};
    const int i = findKey(r, key);
    if (i < 0)
        return {};
    const QByteArray &text = m_lines[i].text;
    // The value starts after the first '=', so "a=b=c" under key a gives "b=c".
    QByteArray v = trimBlanks(text.mid(text.indexOf('=') + 1));
    // Quotes are dropped only when both ends are the same quote: 'x' gives x, while "x' is kept
    // whole.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return decodeCp1252(v);
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    const QByteArray encodedValue = encodeCp1252(oneLine(value));
    Range r = findSection(section);
    if (r.header >= 0) {
        const int i = findKey(r, key);
        if (i >= 0) {
            const QByteArray &old = m_lines[i].text;
            // The key keeps its existing spelling and case; the blanks around '=' and the old
            // value are dropped.
            const QByteArray keyText = trimBlanks(old.left(old.indexOf('=')));
            m_lines[i].text = keyText + '=' + encodedValue;
            return;
        }
        // New keys go after the section's last non-blank line, before the gap to the next one.
        int at = r.end;
        // Example: header at 3, keys at 4 and 5, a blank at 6, next header at 7; at moves from 7
        // to 6, so the blank line stays before the next section. Since at never drops to the
        // header, at - 1 is always a valid index.
        while (at - 1 > r.header && trimBlanks(m_lines[at - 1].text).isEmpty())
            --at;
        // A preceding last line without a line end gets CRLF, so the new key does not run onto it.
        if (m_lines[at - 1].eol.isEmpty())
            m_lines[at - 1].eol = kCrLf;
        m_lines.insert(at, Line { encodeCp1252(key) + '=' + encodedValue, kCrLf });
        return;
    }
    // A new section is separated by one blank line unless the file already ends with a blank line;
    // in an empty document the header becomes the first line.
    if (!m_lines.isEmpty()) {
        if (m_lines.back().eol.isEmpty())
            m_lines.back().eol = kCrLf;
        if (!trimBlanks(m_lines.back().text).isEmpty())
            m_lines.append(Line { {}, kCrLf });
    }
    m_lines.append(Line { '[' + encodeCp1252(section) + ']', kCrLf });
    m_lines.append(Line { encodeCp1252(key) + '=' + encodedValue, kCrLf });
}

} // namespace vz
