#pragma once
// A program folder whose settings point at a fresh database with a set of users, the real
// data module on it, and the program's end recorded instead of done.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/CachedDataset.h"
#include "data/Dades.h"
#include "data/PasswordHash.h"
#include "users/Acces.h"
#include "users/Entorn.h"

#include "ModalScript.h"
#include "support/ProgramFolder.h"
#include "support/TestDb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Waits at most `ms` for the condition; a timeout fails the test at the place of the call.
#define ESPERAR(condition, ms)                                                                 \
    QTest::qVerify(QTest::qWaitFor([&] { return bool(condition); }, ms), #condition,          \
                   "timed out", __FILE__, __LINE__)

namespace vz::test {

inline const QString kContrasenya = QStringLiteral("Secret1");

// One hash for every seeded user: making one takes a noticeable fraction of a second.
inline const QString &hashComu()
{
    static const QString hash = hashPassword(kContrasenya);
    return hash;
}

struct UsuariProva
{
    int codi;
    const char *nom;
    int nivell;
    const char *ip;
    int altres;
};

// Names sort as Anna, Berta, Carles, Dolors, Gran, Jordi, Montse, Zero.
inline const UsuariProva kUsuaris[] = {
    {0, "Zero", 10, "0.0.0.0", 10},
    {1, "Montse", 10, "0.0.0.0", 10},
    {2, "Berta", 3, "192.168.1.", 0},
    {3, "Carles", 5, "recepcio", 5},
    {4, "Anna", 1, "0.0.0.0", 0},
    {5, "Dolors", 0, "0.0.0.0", 0},
    {6, "Gran", 1000, "0.0.0.0", 0},
    {7, "Jordi", 9, "10.0.0.", 5},
};

struct UsersFixture
{
    TestDb db;
    test::ProgramFolder program{db.folder()};
    std::unique_ptr<TDades> dades;
    int finals = 0;             // times the program was told to end
    QStringList avisos;         // texts of the day-comment notices opened

    UsersFixture()
    {
        QFile::copy(QStringLiteral(VUZEDA_PROGRAM_DIR "/Zivera300Cat.lng1"),
                    program.filePath(QStringLiteral("Zivera300.lng1")));
        auto att = db.attach(QStringLiteral("SYSDBA"));
        auto tr = att->begin(false);
        auto &insert = att->prepare(QStringLiteral(
            R"(insert into "Usuaris" ("Codi", "Nom", "Pass", "Nivell", "ip", "altres") values (?, ?, ?, ?, ?, ?))"));
        for (const UsuariProva &u : kUsuaris)
            insert.execute(*tr, {u.codi, QString::fromLatin1(u.nom), hashComu(), u.nivell,
                                 QString::fromLatin1(u.ip), u.altres});
        tr->commit();

        dades = std::make_unique<TDades>();
        setDades(dades.get());
        dades->IpLocal = QStringLiteral("192.168.1.23");
        dades->NomEquip = QStringLiteral("Recepcio-2");
        reiniciarFiPrograma();
        setAcabador([this] { ++finals; });
        setAvisComentari([this](const QString &text) { avisos << text; });
    }

    ~UsersFixture()
    {
        setAvisComentari({});
        setAcabador({});
        reiniciarFiPrograma();
        setDades(nullptr);
        dades.reset();
    }

    QString ini() const { return program.filePath(QStringLiteral("Zivera300.ini")); }

    QStringList llegirIni(const QString &section, const QStringList &keys) const
    {
        QStringList v;
        LlegirIni(ini(), section, keys, v);
        return v;
    }

    void sql(const QString &text, const QVariantList &params = {})
    {
        auto att = db.attach(QStringLiteral("SYSDBA"));
        auto tr = att->begin(false);
        att->prepare(text).execute(*tr, params);
        tr->commit();
    }

    QVariant valor(const QString &text, const QVariantList &params = {})
    {
        auto att = db.attach(QStringLiteral("SYSDBA"));
        auto tr = att->begin(true);
        auto cursor = att->prepare(text).open(*tr, params);
        return cursor->next() ? cursor->value(0) : QVariant();
    }
};

// Answers the login window as a person would: picks the user, types the password, ticks the
// box if asked, presses "Acceptar" and waits (bounded) until the window has closed itself.
inline ModalScript::Step entrar(const QString &nom, const QString &contrasenya,
                                bool recordar = false)
{
    return [=](QDialog &d) {
        auto &acces = dynamic_cast<TfrAcces &>(d);
        acces.DBL->setCurrentIndex(acces.DBL->findText(nom));
        acces.Edit1->clear();
        QTest::keyClicks(acces.Edit1, contrasenya);
        acces.CheckBox1->setChecked(recordar);
        QTest::mouseClick(acces.Button1, Qt::LeftButton);
        ESPERAR(!d.isVisible(), 20000);
        return d.result();
    };
}

inline void obrirAcces()
{
    TfrAcces *frAcces = nullptr;
    ObrirFinestra(frAcces);
}

} // namespace vz::test
