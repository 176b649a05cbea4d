/*
 * Field value rules used by several tables: nullValue builds a typed null, and coerceValue turns
 * any input into a field's type, cutting text, reading blank text as null and throwing
 * std::invalid_argument when conversion fails. displayValue applies a date or time format.
 * valueLess and valueEqual compare values, with nulls first and a null equal only to a null.
 * ParamValues::bind lists parameter values by name.
 */
#include "data/tables/CachedDatasetValue.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <stdexcept>

namespace vz {

QVariant nullValue(QMetaType::Type type)
{
    // An unknown type gives an untyped, invalid QVariant rather than a typed null.
    if (type == QMetaType::UnknownType)
        return {};
    return QVariant(QMetaType(type));
}

QVariant coerceValue(const QVariant &value, QMetaType::Type type, int maxLength)
{
    if (type == QMetaType::UnknownType)
        return value;
    // Invalid and null inputs alike become the target type's null.
    if (!value.isValid() || value.isNull())
        return nullValue(type);
    if (type == QMetaType::QString) {
        QString text = value.toString();
        // Any non-null value is taken as text; a limit of 0 keeps it whole, and "abcdef" with
        // limit 4 becomes "abcd".
        if (maxLength > 0 && text.size() > maxLength)
            text.truncate(maxLength);
        return text;
    }
    if (value.typeId() == type)
        return value;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // Blank text such as "  " in a number or date field becomes null instead of a conversion
        // error.
        if (text.isEmpty())
            return nullValue(type);
        // Times and dates typed by hand come in ISO form ("09:30", "2024-03-01").
        if (type == QMetaType::QTime) {
            const QTime t = QTime::fromString(text, Qt::ISODateWithMs);
            if (!t.isValid())
                throw std::invalid_argument("'" + text.toStdString() + "' is not a valid time");
            return t;
        }
    }
    QVariant converted = value;
    // Everything else goes through QVariant::convert; on failure the message names the value and
    // the type.
    if (!converted.convert(QMetaType(type)))
        throw std::invalid_argument("'" + value.toString().toStdString() + "' is not a valid "
            + QMetaType(type).name() + " value");
    return converted;
}

QVariant displayValue(const QVariant &value, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (format.isEmpty())
        return value;
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(format);
    case QMetaType::QTime:
        return value.toTime().toString(format);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(format);
    default:
        return value;
    }
}

bool valueLess(const QVariant &a, const QVariant &b)
{
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull && !bNull;
    const QPartialOrdering order = QVariant::compare(a, b);
    // When QVariant cannot order the pair, their texts decide, so sorting still gets an answer.
    if (order == QPartialOrdering::Unordered)
        return a.toString() < b.toString();
    return order == QPartialOrdering::Less;
}

bool valueEqual(const QVariant &a, const QVariant &b)
{
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull == bNull;
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent;
}

QVariantList ParamValues::bind(const QStringList &names) const
{
    QVariantList values;
    values.reserve(names.size());
    for (const QString &name : names)
        values.append(get(name));
    return values;
}

} // namespace vz
