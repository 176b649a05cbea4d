#pragma once
// A forward-only select in its own read-only transaction: open(), then next() until it
// returns false; the transaction ends at the last row or at close().
// The attachment keeps one prepared statement per SQL text, so two queries with the same text
// must not be open at once: opening the second ends the first.

#include "data/fb/FbDatabase.h"
#include "data/tables/CachedDatasetValue.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace vz {

class Connexio;

class PlainQuery
{
public:
    using AttachmentSource = std::function<fb::Attachment &()>;

    PlainQuery(const QString &sql, Connexio &connexio);
    PlainQuery(const QString &sql, AttachmentSource attachment);
    ~PlainQuery();
    PlainQuery(const PlainQuery &) = delete;
    PlainQuery &operator=(const PlainQuery &) = delete;

    void setParam(const QString &name, const QVariant &value) { m_params.set(name, value); }
    void open(); // closes first when open; fb::DbError on failure
    bool next(); // moves to the next row; false after the last one
    void close();
    bool isOpen() const { return bool(m_transaction); }

    QStringList fieldNames() const;
    int fieldIndex(const QString &name) const; // -1 when none
    QVariant value(int field) const; // of the current row
    QVariant value(const QString &field) const;

private:
    QString m_sql;
    AttachmentSource m_attachment;
    ParamValues m_params;
    QList<fb::Column> m_columns;
    std::unique_ptr<fb::Transaction> m_transaction;
    std::unique_ptr<fb::Cursor> m_cursor;
    QVariantList m_row;
};

} // namespace vz
