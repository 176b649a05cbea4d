#pragma once
// The test kit's data fixture with the shared address book open for user 1, and the rows of
// the contacts tables made and read.

#include "contacts/Contactes.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/tables/CachedDataset.h"

#include "kit/DataFixture.h"
#include "kit/ModalScript.h"
#include "kit/Wait.h"

#include <QFile>
#include <QFileDialog>
#include <QTest>

#include <memory>

namespace vz::test {

struct ContactsFixture : DataFixture
{
    ModalScript script;

    ContactsFixture()
    {
        open();
        dades->UsuariActiu = 1;
        dades->UsuariVist = 1;
        dades->sdGrup->open();
    }
    // The data module goes while the script still answers.
    ~ContactsFixture() { close(); }

    QString fitxer(const QString &name) const { return program.filePath(name); }

    QList<QVariantList> files(const QString &text, const QVariantList &params = {}) const
    {
        return rows(text, params);
    }

    int grup(const QString &nom)
    {
        sql(QStringLiteral(R"(insert into "GrupContactes" ("Codi", "Grup") values (-1, ?))"),
            { nom });
        return value(QStringLiteral(R"(select max("Codi") from "GrupContactes")")).toInt();
    }

    // Name, alias, e-mail, group, owner; the rest empty.
    void contacte(const QString &nom, const QString &alies, const QString &correu = {},
        int grup = 0, int usuari = 0)
    {
        sql(QStringLiteral(
                R"(insert into "Contactes" ("Codi", "Nom", "Alies", "Correu", "Grup", "Usuari") values (-1, ?, ?, ?, ?, ?))"),
            { nom, alies, correu.isNull() ? QVariant() : QVariant(correu), grup, usuari });
    }

    QStringList noms(int usuari)
    {
        QStringList out;
        for (const QVariantList &r :
            rows(QStringLiteral(
                     R"(select "Nom" from "Contactes" where "Usuari" = ? order by "Codi")"),
                { usuari }))
            out << r.value(0).toString();
        return out;
    }

    QString text(const QString &section, const QString &key) const
    {
        return llegirTextos(section, { key }).value(0);
    }
};

// Answers a file dialog with the given file.
inline ModalScript::Step triar(const QString &path)
{
    return ModalScript::chooseFile(path);
}

// The address book's window over the fixture, and its file buttons run through the script.
struct ContactsWindowFixture : ContactsFixture
{
    std::unique_ptr<ContactsWindow> w;
    void obrir(bool personal = false)
    {
        w.reset();
        if (personal)
            w = std::make_unique<TfrContactesPersonal>();
        else
            w = std::make_unique<TfrContactes3>();
        w->show();
    }
    // Runs an import button with `path` chosen and `boxes` boxes closed after it; returns the
    // boxes shown after the file dialog.
    QStringList importarAmb(void (ContactsWindow::*boto)(), const QString &path, int boxes)
    {
        script.shown.clear();
        script.then(triar(path));
        for (int i = 0; i < boxes; ++i)
            script.then(ModalScript::close(0));
        (w.get()->*boto)();
        return script.shown.mid(1);
    }
    QString fet(int n) { return ambNombre(text("Contactes", "Text18"), n); }
    QString atencio(const QString &t) { return textIntern(TextIntern::TitolAtencio) + u'|' + t; }
    QString error(const QString &t) { return textIntern(TextIntern::TitolError) + u'|' + t; }
};

} // namespace vz::test
