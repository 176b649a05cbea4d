/*
 * Runs one SQL select through a cursor that owns its own transaction. open prepares the statement
 * on the attachment the source returns, binds the stored parameters by the statement's parameter
 * names and opens the cursor. next copies each row's values into m_row, and close drops the cursor
 * and commits the transaction if it is still active. Values can only be read after next has
 * returned true, and field lookup uses the columns captured at open.
 */
#include "data/tables/PlainQuery.h"

#include "data/Connexio.h"

#include <stdexcept>

namespace vz {

PlainQuery::PlainQuery(const QString &sql, AttachmentSource attachment)
    : m_sql(sql)
    , m_attachment(std::move(attachment))
{ }

// The lambda holds connexio by reference, so the Connexio must outlive the query; its attachment
// is fetched again at each open.
PlainQuery::PlainQuery(const QString &sql, Connexio &connexio)
    : PlainQuery(sql, [&connexio]() -> fb::Attachment & { return connexio.attachment(); })
{ }

PlainQuery::~PlainQuery()
{
    // A destructor must not throw, so a failed commit is swallowed here.
    try {
        close();
    } catch (const std::exception &) {
        // The transaction is rolled back by its own destructor.
    }
}

void PlainQuery::open()
{
    // Reopening first commits the previous transaction, so only one cursor and one transaction are
    // ever held.
    close();
    fb::Attachment &att = m_attachment();
    fb::Statement &statement = att.prepare(m_sql);
    std::unique_ptr<fb::Transaction> tr = att.begin(true);
    m_cursor = statement.open(*tr, m_params.bind(statement.paramNames()));
    m_columns = statement.columns();
    // The transaction moves into the member only after the cursor has opened, so a failed prepare
    // or open frees it locally and isOpen stays false.
    m_transaction = std::move(tr);
}

bool PlainQuery::next()
{
    m_row.clear();
    if (!m_cursor)
        return false;
    if (!m_cursor->next()) {
        // Reaching the end commits, so isOpen turns false after the last row.
        close();
        return false;
    }
    const int count = m_cursor->columnCount();
    m_row.reserve(count);
    for (int i = 0; i < count; ++i)
        m_row.append(m_cursor->value(i));
    return true;
}

void PlainQuery::close()
{
    m_row.clear();
    // The cursor is released before its transaction is committed.
    m_cursor.reset();
    if (m_transaction) {
        std::unique_ptr<fb::Transaction> tr = std::move(m_transaction);
        if (tr->isActive())
            tr->commit();
    }
}

QStringList PlainQuery::fieldNames() const
{
    QStringList names;
    for (const fb::Column &c : m_columns)
        names.append(c.name);
    return names;
}

// Exact names win over case-insensitive ones: with columns "ID" and "id", asking for "id" gives 1,
// not 0.
int PlainQuery::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name == name)
            return i;
    }
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant PlainQuery::value(int field) const
{
    // m_row is empty before the first next and after the last, so every index throws then.
    if (field < 0 || field >= m_row.size())
        throw std::out_of_range("no current row or no field " + std::to_string(field));
    return m_row[field];
}

QVariant PlainQuery::value(const QString &field) const
{
    const int index = fieldIndex(field);
    if (index < 0)
        throw std::invalid_argument("no field " + field.toStdString());
    return value(index);
}

} // namespace vz
