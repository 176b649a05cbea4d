/*
 * Builds what each test needs: its database, a program folder and a data module. open() drops any
 * earlier module before it makes a new one and registers it with setDades, and close() clears that
 * registration before it destroys the module. Every SQL helper attaches afresh as SYSDBA and hands
 * the statement to Sql.
 */
#include "kit/DataFixture.h"

#include "kit/Sql.h"

namespace vz::test {

DataFixture::DataFixture(const QString &language)
{
    // An empty language copies no texts, so the folder has no active texts at all.
    if (!language.isEmpty())
        program.useLanguage(language);
}

DataFixture::~DataFixture()
{
    close();
}

TDades &DataFixture::open()
{
    close();
    dades = std::make_unique<TDades>();
    setDades(dades.get());
    return *dades;
}

void DataFixture::close()
{
    // Unregistered before the reset, so Dades() never points at a module that has already been
    // freed.
    setDades(nullptr);
    dades.reset();
}

std::unique_ptr<fb::Attachment> DataFixture::owner() const
{
    return db.attach(QStringLiteral("SYSDBA"));
}

void DataFixture::sql(const QString &text, const QVariantList &params) const
{
    Sql::exec(*owner(), text, params);
}

QList<QVariantList> DataFixture::rows(const QString &text, const QVariantList &params) const
{
    return Sql::rows(*owner(), text, params);
}

QVariant DataFixture::value(const QString &text, const QVariantList &params) const
{
    return Sql::value(*owner(), text, params);
}

QString DataFixture::firstRow(const QString &text, const QVariantList &params) const
{
    return Sql::firstRow(*owner(), text, params);
}

void DataFixture::addUser(int code, const QString &name, int level, const QString &ip) const
{
    Sql::addUser(*owner(), code, name, level, ip);
}

void DataFixture::addLine(
    int user, const QDate &day, const QTime &hora, const QVariant &nota, int color, bool avis) const
{
    // The insert has no column list, so the values follow the table's column order; the alarm is
    // stored as the text "S" or "N".
    sql(QStringLiteral(R"(insert into "Diari" values (?, ?, ?, ?, ?, ?))"),
        { user, day, hora, nota, color, avis ? "S" : "N" });
}

} // namespace vz::test
