// Reading and writing the file of a LocalTable; the format is described in LocalTable.h.
#include "data/tables/LocalTable.h"

#include "data/tables/CachedDatasetValue.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTime>

namespace vz {

namespace {

// The first line must equal this exactly, or the file is refused as not a local table file.
const char *const kMagic = "VUZEDA LOCAL TABLE";
// A file of any other version is refused, with its number named in the message.
constexpr int kVersion = 1;
// Checked against the file size before anything is read into memory.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024; // far beyond any day book or schedule
// Written for a null of any type; a text made of a backslash and N is saved with the backslash
// doubled, so it never reads back as null.
const QString kNull = QStringLiteral("\\N");
// Used both ways for time fields, keeping milliseconds.
const QString kTimeFormat = QStringLiteral("HH:mm:ss.zzz");

// The names written in the field lines; readFile compares them with the table's own field types.
QString typeName(QMetaType::Type type)
{
    switch (type) {
    case QMetaType::QString:
        return QStringLiteral("text");
    case QMetaType::Int:
        return QStringLiteral("int");
    case QMetaType::LongLong:
        return QStringLiteral("bigint");
    case QMetaType::Double:
        return QStringLiteral("double");
    case QMetaType::Bool:
        return QStringLiteral("bool");
    case QMetaType::QDate:
        return QStringLiteral("date");
    case QMetaType::QTime:
        return QStringLiteral("time");
    case QMetaType::QDateTime:
        return QStringLiteral("datetime");
    default:
        return {};
    }
}

QString escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Every backslash is doubled, so in the file each backslash starts a two-character escape,
    // which unescapeText relies on; a raw tab or line feed never appears to break a row.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// False on an escape that this format never writes.
bool unescapeText(const QString &text, QString &out)
{
    out.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += text[i];
            continue;
        }
        // A backslash at the very end has nothing to escape, so the text counts as damaged.
        if (++i == text.size())
            return false;
        switch (text[i].unicode()) {
        case '\\':
            out += u'\\';
            break;
        case 't':
            out += u'\t';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

QString encode(const QVariant &v, QMetaType::Type type)
{
    // A null is written as the null mark whatever the field type.
    if (!v.isValid() || v.isNull())
        return kNull;
    switch (type) {
    case QMetaType::QString:
        return escapeText(v.toString());
    case QMetaType::Int:
        return QString::number(v.toInt());
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        // Seventeen significant digits let any double read back as the same value.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return v.toTime().toString(kTimeFormat);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(Qt::ISODateWithMs);
    default:
        return kNull;
    }
}

// An invalid QVariant when the text is not a value of the type.
QVariant decode(const QString &text, QMetaType::Type type)
{
    // The null mark reads back as a typed null, which is valid, so readFile does not take it for
    // damage.
    if (text == kNull)
        return nullValue(type);
    bool ok = false;
    QVariant v;
    switch (type) {
    case QMetaType::QString: {
        QString s;
        ok = unescapeText(text, s);
        v = s;
        break;
    }
    case QMetaType::Int:
        v = text.toInt(&ok);
        break;
    case QMetaType::LongLong:
        v = text.toLongLong(&ok);
        break;
    case QMetaType::Double:
        v = text.toDouble(&ok);
        break;
    case QMetaType::Bool:
        // Only exactly 1 or 0 is accepted; "true" or "01" is damage.
        ok = text == u"1" || text == u"0";
        v = text == u"1";
        break;
    case QMetaType::QDate: {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        ok = d.isValid();
        v = d;
        break;
    }
    case QMetaType::QTime: {
        const QTime t = QTime::fromString(text, kTimeFormat);
        ok = t.isValid();
        v = t;
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        ok = t.isValid();
        v = t;
        break;
    }
    default:
        break;
    }
    // An invalid QVariant, distinct from a typed null, reports text that is not a value of the
    // type.
    return ok ? v : QVariant();
}

// Reads "<word> <number>" lines such as "rows 16"; -1 when the line is not one.
int countLine(const QString &line, const QString &word)
{
    // Split on single spaces: "rows 16" gives 16, while "rows  16" with two spaces, "rows -2" or
    // "rows x" give -1.
    const QStringList parts = line.split(u' ');
    if (parts.size() != 2 || parts[0] != word)
        return -1;
    bool ok = false;
    const int n = parts[1].toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

} // namespace

QList<QVariantList> LocalTable::readFile() const
{
    const QString name = m_fileName;
    auto fail = [&name](const QString &why) {
        return LocalTableError(QStringLiteral("%1: %2").arg(name, why).toStdString());
    };
    QList<QVariantList> rows;
    // No file name, or no file yet, is not an error: the table opens empty.
    if (name.isEmpty() || !QFile::exists(name))
        return rows;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw fail(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    // The size is checked before readAll, so an oversized file is never loaded.
    if (file.size() > kMaxFileSize)
        throw fail(QStringLiteral("too large for a local table file"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fail(QStringLiteral("cannot be read (%1)").arg(file.errorString()));

    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // Bytes that are not valid UTF-8 are refused rather than read with replacement characters.
    if (utf8.hasError())
        throw fail(QStringLiteral("damaged (not UTF-8 text)"));
    QStringList lines = text.split(u'\n');
    // Lines are split on LF with a trailing CR dropped, so a file with CRLF line ends still reads;
    // a CR inside text is escaped and never ends a line.
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    qsizetype at = 0;
    // Reading past the last line throws "truncated", so each step below may assume a line is
    // there.
    auto next = [&]() -> QString {
        if (at >= lines.size())
            throw fail(QStringLiteral("truncated"));
        return lines[at++];
    };

    if (next() != QLatin1String(kMagic))
        throw fail(QStringLiteral("not a local table file"));
    const int version = countLine(next(), QStringLiteral("version"));
    // A version line that is not "version <n>" is reported as unknown.
    if (version != kVersion) {
        throw fail(QStringLiteral("local table file version %1, this program reads version %2")
                       .arg(version < 0 ? QStringLiteral("unknown") : QString::number(version))
                       .arg(kVersion));
    }
    const int fieldCount = countLine(next(), QStringLiteral("fields"));
    if (fieldCount < 0)
        throw fail(QStringLiteral("damaged (field count)"));
    // Names and types must match the table's fields in order; the max length column is not
    // compared. Every field line is still read, so a malformed one is reported as damage before a
    // mismatch.
    bool sameFields = fieldCount == m_fields.size();
    for (int i = 0; i < fieldCount; ++i) {
        const QStringList parts = next().split(u'\t');
        if (parts.size() != 3)
            throw fail(QStringLiteral("damaged (field %1)").arg(i + 1));
        if (sameFields && (parts[0] != m_fields[i].name || parts[1] != typeName(m_fields[i].type)))
            sameFields = false;
    }
    if (!sameFields)
        throw fail(QStringLiteral("its fields are not those of this table"));
    const int rowCount = countLine(next(), QStringLiteral("rows"));
    if (rowCount < 0)
        throw fail(QStringLiteral("damaged (row count)"));
    for (int r = 0; r < rowCount; ++r) {
        const QStringList parts = next().split(u'\t');
        // Escaped text holds no raw tab, so each row line splits into exactly one part per field.
        if (parts.size() != m_fields.size())
            throw fail(QStringLiteral("damaged (row %1)").arg(r + 1));
        QVariantList row;
        for (int f = 0; f < m_fields.size(); ++f) {
            const QVariant v = decode(parts[f], m_fields[f].type);
            if (!v.isValid())
                throw fail(
                    QStringLiteral("damaged (row %1, field %2)").arg(r + 1).arg(m_fields[f].name));
            // Coercion applies the table's current limits: a 15-character text read into a field
            // of max length 10 keeps 10.
            row.append(coerceValue(v, m_fields[f].type, m_fields[f].maxLength));
        }
        rows.append(row);
    }
    if (next() != u"end")
        throw fail(QStringLiteral("damaged (no end mark)"));
    // Only empty lines may follow the end mark; the final LF of a saved file leaves one.
    while (at < lines.size()) {
        if (!lines[at++].isEmpty())
            throw fail(QStringLiteral("damaged (text after the end mark)"));
    }
    return rows;
}

void LocalTable::save() const
{
    checkOpen();
    auto fail = [this](const QString &why) {
        return LocalTableError(QStringLiteral("%1: %2").arg(m_fileName, why).toStdString());
    };
    // Without a file name, the error carries no name prefix.
    if (m_fileName.isEmpty())
        throw LocalTableError("local table has no file name");

    QString out = QLatin1String(kMagic) + u'\n';
    out += QStringLiteral("version %1\n").arg(kVersion);
    out += QStringLiteral("fields %1\n").arg(m_fields.size());
    for (const LocalField &f : m_fields)
        out += QStringLiteral("%1\t%2\t%3\n").arg(f.name, typeName(f.type)).arg(f.maxLength);
    // A new row not yet posted is left out: 5 rows with one being inserted give "rows 4".
    qsizetype posted = m_rows.size() - (isEditing() && m_inserting ? 1 : 0);
    out += QStringLiteral("rows %1\n").arg(posted);
    for (int r = 0; r < m_rows.size(); ++r) {
        if (r == m_editRow && m_inserting)
            continue;
        // An existing row under edit is written with m_before, the values it had before the edit.
        const QVariantList &values = (r == m_editRow) ? m_before : m_rows[r].values;
        QStringList parts;
        for (int f = 0; f < m_fields.size(); ++f)
            parts.append(encode(values[f], m_fields[f].type));
        out += parts.join(u'\t') + u'\n';
    }
    out += QLatin1String("end\n");

    // QSaveFile writes beside the target and commit renames it into place; a write error is
    // reported by commit, so commit's result is the one checked.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw fail(QStringLiteral("cannot be written (%1)").arg(file.errorString()));
    file.write(out.toUtf8());
    if (!file.commit())
        throw fail(QStringLiteral("cannot be written (%1)").arg(file.errorString()));
}

} // namespace vz
