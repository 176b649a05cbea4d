/*
 * Runs test SQL on an open attachment, each call in a transaction of its own. exec opens one with
 * begin(false) and commits it. rows, value and firstRow open one with begin(true), prepare the
 * text and walk a cursor without committing. The three readers differ only in how much of the
 * result they keep.
 */
#include "kit/Sql.h"

#include <QStringList>

namespace vz::test {

void Sql::exec(fb::Attachment &att, const QString &text, const QVariantList &params)
{
    auto tr = att.begin(false);
    if (params.isEmpty())
        att.executeImmediate(*tr, text);
    else
        att.prepare(text).execute(*tr, params);
    tr->commit();
}

QList<QVariantList> Sql::rows(fb::Attachment &att, const QString &text, const QVariantList &params)
{
    auto tr = att.begin(true);
    auto cursor = att.prepare(text).open(*tr, params);
    QList<QVariantList> out;
    while (cursor->next()) {
        QVariantList row;
        // Columns are read by position from 0 to columnCount()-1, so each row keeps the order of
        // the select list.
        for (int i = 0; i < cursor->columnCount(); ++i)
            row << cursor->value(i);
        out << row;
    }
    return out;
}

QVariant Sql::value(fb::Attachment &att, const QString &text, const QVariantList &params)
{
    auto tr = att.begin(true);
    auto cursor = att.prepare(text).open(*tr, params);
    return cursor->next() ? cursor->value(0) : QVariant();
}

QString Sql::firstRow(fb::Attachment &att, const QString &text, const QVariantList &params)
{
    auto tr = att.begin(true);
    auto cursor = att.prepare(text).open(*tr, params);
    if (!cursor->next())
        return QStringLiteral("<none>");
    QStringList fields;
    for (int i = 0; i < cursor->columnCount(); ++i)
        fields << cursor->value(i).toString();
    return fields.join(u'|');
}

void Sql::addUser(fb::Attachment &att, int code, const QString &name, int level, const QString &ip)
{
    // The insert names no columns, so these six values must follow the table's column order.
    exec(att, QStringLiteral(R"(insert into "Usuaris" values (?, ?, 'x', ?, ?, 0))"),
        { code, name, level, ip });
}

} // namespace vz::test
