/*
 * Rewrites SQL as plain text without the engine: named markers become positional ones, quoted
 * table names become their replacements with PLAN clauses removed, and scripts are split into
 * statements. Every pass walks the text with Scanner, which jumps over string literals, quoted
 * names and comments in one step, so colons, semicolons and names inside them are never treated as
 * SQL. Small helpers check identifiers and quote literals.
 */
#include "SqlText.h"

namespace vz::fb {

namespace {

bool isNameStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

// Knows where quoted text and comments end, so callers look only at plain SQL.
class Scanner
{
public:
    // Holds a reference, so the scanned string must outlive the Scanner.
    explicit Scanner(const QString &text)
        : m_s(text)
    { }

    // If a quote or comment starts at i, returns its end (exclusive); otherwise i.
    qsizetype skip(qsizetype i, bool *isComment) const
    {
        const qsizetype n = m_s.size();
        const QChar c = m_s.at(i);
        *isComment = false;
        // A doubled quote stays inside the literal, so in 'it''s' the scan continues past the
        // pair; an unclosed quote runs to the end of the text.
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (m_s.at(j) == c) {
                    if (j + 1 < n && m_s.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    return j + 1;
                }
                ++j;
            }
            return n;
        }
        if (c == u'-' && i + 1 < n && m_s.at(i + 1) == u'-') {
            *isComment = true;
            const qsizetype j = m_s.indexOf(u'\n', i);
            // Ends at the newline, not after it, so the newline stays in the copied text.
            return j < 0 ? n : j;
        }
        if (c == u'/' && i + 1 < n && m_s.at(i + 1) == u'*') {
            *isComment = true;
            const qsizetype j = m_s.indexOf(QStringLiteral("*/"), i + 2);
            return j < 0 ? n : j + 2;
        }
        return i;
    }

private:
    const QString &m_s;
};

bool isBlock(const QString &statement)
{
    // Checked against the statement so far at each ';': in a trigger, procedure, function or
    // EXECUTE BLOCK the semicolons belong to the body, and only '^' ends it.
    const QStringList words = statement.simplified().toUpper().split(u' ');
    auto at = [&](int i) { return i < words.size() ? words.at(i) : QString(); };
    int i = 0;
    if (at(0) == u"EXECUTE" && at(1) == u"BLOCK")
        return true;
    // In CREATE OR ALTER the object kind is the fourth word, hence index 3.
    if (at(0) == u"CREATE" && at(1) == u"OR" && at(2) == u"ALTER")
        i = 3;
    else if (at(0) == u"CREATE" || at(0) == u"ALTER" || at(0) == u"RECREATE")
        i = 1;
    else
        return false;
    return at(i) == u"TRIGGER" || at(i) == u"PROCEDURE" || at(i) == u"FUNCTION";
}

} // namespace

SqlText::Positional SqlText::positional(const QString &sql)
{
    Positional out;
    out.sql.reserve(sql.size());
    const Scanner scan(sql);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        bool comment = false;
        const qsizetype end = scan.skip(i, &comment);
        if (end != i) {
            out.sql += QStringView(sql).mid(i, end - i);
            i = end;
            continue;
        }
        const QChar c = sql.at(i);
        // A ':' not followed by a letter or underscore is copied as is; "id = :Id and x = ?"
        // becomes "id = ? and x = ?" with the names Id and an empty one.
        if (c == u':' && i + 1 < n && isNameStart(sql.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            out.names << sql.mid(i + 1, j - i - 1);
            out.sql += u'?';
            i = j;
            continue;
        }
        if (c == u'?')
            out.names << QString();
        out.sql += c;
        ++i;
    }
    return out;
}

QString SqlText::withRelations(const QString &sql, const QHash<QString, QString> &relations)
{
    if (relations.isEmpty())
        return sql;
    QString out;
    out.reserve(sql.size() + 16);
    const Scanner scan(sql);
    const qsizetype n = sql.size();
    bool renamed = false;
    qsizetype i = 0;
    while (i < n) {
        bool comment = false;
        const qsizetype end = scan.skip(i, &comment);
        if (end != i) {
            // Only double-quoted names are looked up, by the text between the quotes; unquoted
            // names and string literals pass unchanged.
            const auto it = sql.at(i) == u'"' && end - i >= 2
                ? relations.constFind(sql.mid(i + 1, end - i - 2))
                : relations.constEnd();
            if (it != relations.constEnd()) {
                out += u'"' + *it + u'"';
                renamed = true;
            } else {
                out += QStringView(sql).mid(i, end - i);
            }
            i = end;
            continue;
        }
        out += sql.at(i++);
    }
    // With nothing renamed the original text comes back, PLAN clause included.
    if (!renamed)
        return sql;
    // Drop each "plan (...)" outside quotes: its parentheses counted to the one that closes it.
    QString bare;
    bare.reserve(out.size());
    const Scanner scan2(out);
    const qsizetype m = out.size();
    i = 0;
    while (i < m) {
        bool comment = false;
        const qsizetype end = scan2.skip(i, &comment);
        if (end != i) {
            bare += QStringView(out).mid(i, end - i);
            i = end;
            continue;
        }
        // plan must be a whole word with no name character on either side, so "xplan" and "plans"
        // stay.
        const bool wordStart = i == 0 || !isNameChar(out.at(i - 1));
        if (wordStart && out.mid(i, 4).compare(QLatin1String("plan"), Qt::CaseInsensitive) == 0
            && (i + 4 >= m || !isNameChar(out.at(i + 4)))) {
            qsizetype j = i + 4;
            while (j < m && out.at(j).isSpace())
                ++j;
            const bool join
                = out.mid(j, 4).compare(QLatin1String("join"), Qt::CaseInsensitive) == 0;
            const bool sort
                = out.mid(j, 4).compare(QLatin1String("sort"), Qt::CaseInsensitive) == 0;
            // PLAN JOIN and PLAN SORT are removed together with their group.
            if (join || sort)
                j += 4;
            while (j < m && out.at(j).isSpace())
                ++j;
            if (j < m && out.at(j) == u'(') {
                int depth = 0;
                while (j < m) {
                    // Parentheses inside quoted names or comments are skipped and leave the depth
                    // unchanged.
                    const qsizetype e = scan2.skip(j, &comment);
                    if (e != j) {
                        j = e;
                        continue;
                    }
                    if (out.at(j) == u'(')
                        ++depth;
                    else if (out.at(j) == u')' && --depth == 0) {
                        ++j;
                        break;
                    }
                    ++j;
                }
                // Copying resumes after the clause's closing parenthesis; a plan with no '(' after
                // it is copied letter by letter.
                i = j;
                continue;
            }
        }
        bare += out.at(i++);
    }
    return bare;
}

QStringList SqlText::splitScript(const QString &script)
{
    QStringList out;
    QString current;
    auto finish = [&] {
        const QString s = current.trimmed();
        if (!s.isEmpty())
            out << s;
        current.clear();
    };
    const Scanner scan(script);
    const qsizetype n = script.size();
    qsizetype i = 0;
    while (i < n) {
        bool comment = false;
        const qsizetype end = scan.skip(i, &comment);
        if (end != i) {
            if (!comment)
                current += QStringView(script).mid(i, end - i);
            else
                current += u' ';
            i = end;
            continue;
        }
        const QChar c = script.at(i++);
        // '^' always ends a statement; a last statement without a terminator is still kept by the
        // final finish.
        if (c == u'^' || (c == u';' && !isBlock(current)))
            finish();
        else
            current += c;
    }
    finish();
    return out;
}

bool SqlText::isPlainIdentifier(const QString &name)
{
    // At most 31 characters, the first a letter and the rest letters, digits or underscores, so
    // "A$" and "_A" are rejected.
    if (name.isEmpty() || name.size() > 31)
        return false;
    const QChar first = name.at(0);
    if (!((first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z')))
        return false;
    for (QChar c : name) {
        if (!isNameStart(c) && !(c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

QString SqlText::quoted(const QString &text)
{
    QString s = text;
    // O'Neil becomes 'O''Neil'.
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

} // namespace vz::fb
