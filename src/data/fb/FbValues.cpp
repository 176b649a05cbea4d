// Values in and out of message buffers: QVariant <-> the engine's wire types.

#include "FbPrivate.h"

#include <QDateTime>

#include <cstring>

namespace vz::fb::detail {

using namespace Firebird;

void StatementImpl::bind(const QVariantList &values)
{
    // The count must match the statement's markers exactly; values bind by position, never by
    // name.
    if (size_t(values.size()) != m_in.size()) {
        throw DbError(QStringLiteral("The statement takes %1 parameters, %2 given")
                          .arg(m_in.size())
                          .arg(values.size()),
            isc_dsql_wrong_param_num, -313);
    }
    for (size_t i = 0; i < m_in.size(); ++i)
        bindOne(m_in[i], values.at(qsizetype(i)));
}

void StatementImpl::bindOne(const Field &f, const QVariant &v)
{
    unsigned char *buf = m_inBuf.data();
    // Each field has its own two-byte indicator where -1 marks null and 0 a value; a null QVariant
    // writes only the indicator.
    auto *null = reinterpret_cast<short *>(buf + f.nullOffset);
    if (v.isNull()) {
        *null = -1;
        return;
    }
    *null = 0;
    unsigned char *p = buf + f.offset;
    IUtil *util = Api::get().util;
    bool ok = true;
    // Only the types wantedType leaves for input are handled: integers arrive as SQL_INT64 and
    // text as SQL_VARYING.
    switch (f.type) {
    case SQL_INT64: {
        // ok turns false for a value that is not a number, such as the string "abc".
        const qlonglong x = v.toLongLong(&ok);
        std::memcpy(p, &x, sizeof x);
        break;
    }
    case SQL_DOUBLE: {
        const double x = v.toDouble(&ok);
        std::memcpy(p, &x, sizeof x);
        break;
    }
    case SQL_VARYING: {
        QString s = v.toString();
        // Cut first to the declared characters, then to the byte length: for a UTF8 VARCHAR(5),
        // "héllo wörld" becomes "héllo", six bytes.
        if (s.size() > qsizetype(f.charLength))
            s.truncate(f.charLength);
        QByteArray bytes = f.utf8 ? s.toUtf8() : encodeCp1252(s);
        if (bytes.size() > qsizetype(f.length))
            bytes.truncate(f.length);
        // Writes the two-byte length followed by the bytes; the rest of the field is left as it
        // was.
        const ISC_USHORT len = ISC_USHORT(bytes.size());
        std::memcpy(p, &len, sizeof len);
        std::memcpy(p + sizeof len, bytes.constData(), len);
        break;
    }
    case SQL_TYPE_DATE: {
        const QDate d = v.toDate();
        ok = d.isValid();
        if (ok) {
            const ISC_DATE x = util->encodeDate(d.year(), d.month(), d.day());
            std::memcpy(p, &x, sizeof x);
        }
        break;
    }
    case SQL_TYPE_TIME: {
        const QTime t = v.toTime();
        ok = t.isValid();
        if (ok) {
            // Fractions are in ten-thousandths of a second, so 123 ms is sent as 1230.
            const ISC_TIME x = util->encodeTime(t.hour(), t.minute(), t.second(), t.msec() * 10);
            std::memcpy(p, &x, sizeof x);
        }
        break;
    }
    case SQL_TIMESTAMP: {
        const QDateTime dt
            = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
        ok = dt.isValid();
        if (ok) {
            const QDate d = dt.date();
            const QTime t = dt.time();
            ISC_TIMESTAMP x;
            x.timestamp_date = util->encodeDate(d.year(), d.month(), d.day());
            x.timestamp_time = util->encodeTime(t.hour(), t.minute(), t.second(), t.msec() * 10);
            std::memcpy(p, &x, sizeof x);
        }
        break;
    }
    case SQL_BOOLEAN: {
        const FB_BOOLEAN x = v.toBool() ? FB_TRUE : FB_FALSE;
        std::memcpy(p, &x, sizeof x);
        break;
    }
    // An untyped parameter carries nothing beyond its indicator.
    case SQL_NULL:
        break;
    default:
        ok = false;
    }
    if (!ok) // the value itself stays out of the message: it may be anything the user typed
        throw conversionError(QStringLiteral("a %1 value does not fit parameter %2")
                                  .arg(QLatin1String(v.metaType().name()))
                                  .arg(&f - m_in.data() + 1));
}

QVariant StatementImpl::readOutput(int column) const
{
    // An index outside the result columns gives an invalid QVariant rather than throwing.
    if (column < 0 || size_t(column) >= m_out.size())
        return {};
    const Field &f = m_out[size_t(column)];
    const unsigned char *buf = m_outBuf.data();
    // A nonzero indicator gives a null QVariant typed like the column, so callers still see its
    // kind.
    if (*reinterpret_cast<const short *>(buf + f.nullOffset))
        return QVariant(QMetaType(m_columns.at(column).type));
    const unsigned char *p = buf + f.offset;
    const char *c = reinterpret_cast<const char *>(p);
    IUtil *util = Api::get().util;
    switch (f.type) {
    case SQL_TEXT: {
        // CHAR values come padded with spaces to the byte length: "ab" in a CHAR(5) reads back as
        // "ab", and spaces that were part of the value are dropped too.
        qsizetype n = f.length;
        while (n > 0 && c[n - 1] == ' ')
            --n;
        return f.utf8 ? QString::fromUtf8(c, n) : decodeCp1252(QByteArray(c, n));
    }
    case SQL_VARYING: {
        ISC_USHORT n;
        std::memcpy(&n, p, sizeof n);
        return f.utf8 ? QString::fromUtf8(c + sizeof n, n)
                      : decodeCp1252(QByteArray(c + sizeof n, n));
    }
    // Only unscaled SHORT and LONG values come here unchanged, and both fit an int.
    case SQL_SHORT: {
        ISC_SHORT x;
        std::memcpy(&x, p, sizeof x);
        return int(x);
    }
    case SQL_LONG: {
        ISC_LONG x;
        std::memcpy(&x, p, sizeof x);
        return int(x);
    }
    case SQL_INT64: {
        ISC_INT64 x;
        std::memcpy(&x, p, sizeof x);
        return qlonglong(x);
    }
    case SQL_DOUBLE: {
        double x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP: {
        ISC_DATE date = 0;
        ISC_TIME time = 0;
        if (f.type == SQL_TIMESTAMP) {
            ISC_TIMESTAMP x;
            std::memcpy(&x, p, sizeof x);
            date = x.timestamp_date;
            time = x.timestamp_time;
        } else if (f.type == SQL_TYPE_DATE) {
            std::memcpy(&date, p, sizeof date);
        } else {
            std::memcpy(&time, p, sizeof time);
        }
        unsigned y, mo, d, h, mi, s, fr;
        // Time is decoded even for a DATE, where it is zero and so midnight; dividing the
        // fractions by ten turns them back into milliseconds.
        util->decodeTime(time, &h, &mi, &s, &fr);
        const QTime t { int(h), int(mi), int(s), int(fr / 10) };
        if (f.type == SQL_TYPE_TIME)
            return t;
        util->decodeDate(date, &y, &mo, &d);
        const QDate dd { int(y), int(mo), int(d) };
        if (f.type == SQL_TYPE_DATE)
            return dd;
        return QDateTime(dd, t);
    }
    case SQL_BOOLEAN:
        // Any nonzero byte reads as true.
        return bool(*p);
    default:
        return {};
    }
}

} // namespace vz::fb::detail
