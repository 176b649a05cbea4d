#pragma once
// Plain text work on SQL: named parameters and scripts. No engine involved.

#include <QHash>
#include <QString>
#include <QStringList>

namespace vz::fb {

class SqlText
{
public:
    // ":Name" markers outside quotes and comments become "?"; names in order of appearance.
    // A bare "?" keeps its place with an empty name.
    struct Positional
    {
        QString sql;
        QStringList names;
    };
    static Positional positional(const QString &sql);

    // Statements of a script: split on ";" outside quotes and comments. A block that must
    // keep its inner semicolons (a trigger body) ends with a line holding only "^" instead.
    // Comment-only and empty pieces are dropped.
    static QStringList splitScript(const QString &script);

    // Letters, digits and underscore, starting with a letter: safe to paste as a name.
    static bool isPlainIdentifier(const QString &name);

    // Each quoted name that `relations` holds ("Diari") becomes the one it maps to ("VDiari"),
    // outside literals and comments. A PLAN clause written for a table goes with it: it names
    // the table's indexes, which do not fit what replaces the table.
    static QString withRelations(const QString &sql, const QHash<QString, QString> &relations);

    // 'text' with inner quotes doubled.
    static QString quoted(const QString &text);
};

} // namespace vz::fb
