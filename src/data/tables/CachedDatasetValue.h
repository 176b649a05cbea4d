#pragma once
// Value rules shared by the cached datasets, the plain query and the local tables.

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vz {

// The value as a field of `type` holds it: converted, text cut to maxLength (0 = no limit),
// an empty text in a non-text field read as null. Throws std::invalid_argument when the value
// cannot be converted (a typed letter in a number field).
QVariant coerceValue(const QVariant &value, QMetaType::Type type, int maxLength = 0);

// What a view shows: dates and times through `format` (QDate/QTime patterns), null as nothing.
QVariant displayValue(const QVariant &value, const QString &format);

// Ordering for index fields: null first, then the type's own order.
bool valueLess(const QVariant &a, const QVariant &b);

// Equal as field values: null equals null only.
bool valueEqual(const QVariant &a, const QVariant &b);

// A typed null, so an empty cell still reports its field's type.
QVariant nullValue(QMetaType::Type type);

// Values of ":Name" parameters; names match whatever their letter case.
class ParamValues
{
public:
    void set(const QString &name, const QVariant &value) { m_values.insert(key(name), value); }
    QVariant get(const QString &name) const { return m_values.value(key(name)); }
    // In the statement's order; a parameter never set is null.
    QVariantList bind(const QStringList &names) const;

private:
    static QString key(const QString &name) { return name.toCaseFolded(); }
    QHash<QString, QVariant> m_values;
};

} // namespace vz
