#pragma once
// Where most tests of the program start: a fresh database, a program folder whose settings
// name it, and the real data module on it, made the program's own (Dades()).

#include "kit/ProgramFolder.h"
#include "kit/TestDb.h"

#include "data/Dades.h"

#include <QDate>
#include <QList>
#include <QTime>
#include <QVariant>

#include <memory>

namespace vz::test {

struct DataFixture
{
    TestDb db;
    ProgramFolder program { db.folder() };
    std::unique_ptr<TDades> dades;

    // `language` ("Cat", "Cas"): whose built texts are the active ones; empty: none. The data
    // module is made by open(), once the test has put in place what it should find.
    explicit DataFixture(const QString &language = QStringLiteral("Cat"));
    ~DataFixture();
    DataFixture(const DataFixture &) = delete;
    DataFixture &operator=(const DataFixture &) = delete;

    // A new data module (the one before goes first), Dades() until close().
    TDades &open();
    void close();

    // On the database as its owner, past the program's grants; each call in a transaction
    // of its own.
    std::unique_ptr<fb::Attachment> owner() const;
    void sql(const QString &text, const QVariantList &params = {}) const;
    QList<QVariantList> rows(const QString &text, const QVariantList &params = {}) const;
    QVariant value(const QString &text, const QVariantList &params = {}) const;
    QString firstRow(const QString &text, const QVariantList &params = {}) const;
    void addUser(int code, const QString &name, int level = 5,
        const QString &ip = QStringLiteral("0.0.0.0")) const;
    // A line of `user`'s diary; a null `nota` stores a line without text.
    void addLine(int user, const QDate &day, const QTime &hora, const QVariant &nota, int color = 0,
        bool avis = false) const;

    QString ini() const { return program.ini(); }
};

} // namespace vz::test
