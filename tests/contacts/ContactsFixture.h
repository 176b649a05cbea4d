#pragma once
// A program folder whose settings point at a fresh database (embedded engine behind a closed
// port), the real data module on it, and a logged-in user whose diary is shown.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/CachedDataset.h"
#include "data/Dades.h"

#include "ModalScript.h"
#include "support/ProgramFolder.h"
#include "support/TestDb.h"

#include <QFile>
#include <QFileDialog>
#include <QTest>

#include <memory>

#define ESPERAR(condition, ms)                                                                 \
    QTest::qVerify(QTest::qWaitFor([&] { return bool(condition); }, ms), #condition,          \
                   "timed out", __FILE__, __LINE__)

namespace vz::test {

struct ContactsFixture
{
    ModalScript script;
    TestDb db;
    ProgramFolder program{db.folder()};
    std::unique_ptr<TDades> dades;

    ContactsFixture()
    {
        program.copyFromProgram(QStringLiteral("Zivera300Cat.lng1"), QStringLiteral("Zivera300.lng1"));
        dades = std::make_unique<TDades>();
        setDades(dades.get());
        dades->UsuariActiu = 1;
        dades->UsuariVist = 1;
        dades->sdGrup->open();
    }

    ~ContactsFixture()
    {
        setDades(nullptr);
        dades.reset();
    }

    QString ini() const { return program.ini(); }
    QString fitxer(const QString &name) const { return program.filePath(name); }

    void sql(const QString &text, const QVariantList &params = {})
    {
        auto att = db.attach(QStringLiteral("SYSDBA"));
        auto tr = att->begin(false);
        att->prepare(text).execute(*tr, params);
        tr->commit();
    }

    QList<QVariantList> files(const QString &text, const QVariantList &params = {})
    {
        auto att = db.attach(QStringLiteral("SYSDBA"));
        auto tr = att->begin(true);
        auto cursor = att->prepare(text).open(*tr, params);
        QList<QVariantList> out;
        while (cursor->next()) {
            QVariantList row;
            for (int i = 0; i < cursor->columnCount(); ++i)
                row << cursor->value(i);
            out << row;
        }
        return out;
    }

    int grup(const QString &nom)
    {
        sql(QStringLiteral(R"(insert into "GrupContactes" ("Codi", "Grup") values (-1, ?))"), {nom});
        return files(QStringLiteral(R"(select max("Codi") from "GrupContactes")")).value(0).value(0).toInt();
    }

    // Name, alias, e-mail, group, owner; the rest empty.
    void contacte(const QString &nom, const QString &alies, const QString &correu = {},
                  int grup = 0, int usuari = 0)
    {
        sql(QStringLiteral(R"(insert into "Contactes" ("Codi", "Nom", "Alies", "Correu", "Grup", "Usuari") values (-1, ?, ?, ?, ?, ?))"),
            {nom, alies, correu.isNull() ? QVariant() : QVariant(correu),
             grup, usuari});
    }

    QStringList noms(int usuari)
    {
        QStringList out;
        for (const QVariantList &r : files(QStringLiteral(R"(select "Nom" from "Contactes" where "Usuari" = ? order by "Codi")"), {usuari}))
            out << r.value(0).toString();
        return out;
    }

    QString text(const QString &section, const QString &key) const
    {
        return llegirTextos(section, {key}).value(0);
    }
};

// Answers a file dialog with the given file.
inline ModalScript::Step triar(const QString &path)
{
    return [path](QDialog &d) {
        auto &dialog = dynamic_cast<QFileDialog &>(d);
        dialog.selectFile(path);
        return int(QDialog::Accepted);
    };
}

} // namespace vz::test
