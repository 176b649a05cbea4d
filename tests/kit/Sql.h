#pragma once
// What a test does on a database beside the program: each call in a transaction of its own.

#include "data/fb/FbDatabase.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace vz::test {

struct Sql
{
    // With parameters the text is prepared; without, it runs as it is (DDL too).
    static void exec(fb::Attachment &att, const QString &text, const QVariantList &params = {});
    static QList<QVariantList> rows(
        fb::Attachment &att, const QString &text, const QVariantList &params = {});
    // The first value of the first row; an invalid QVariant when there is no row.
    static QVariant value(
        fb::Attachment &att, const QString &text, const QVariantList &params = {});
    // The first row's values joined by '|'; "<none>" when there is no row.
    static QString firstRow(
        fb::Attachment &att, const QString &text, const QVariantList &params = {});
    // A user with a password nobody can type.
    static void addUser(fb::Attachment &att, int code, const QString &name, int level = 5,
        const QString &ip = QStringLiteral("0.0.0.0"));
};

} // namespace vz::test
