#pragma once
// The test kit's data fixture with a set of users, and the program's end recorded instead of
// done.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/PasswordHash.h"
#include "data/tables/CachedDataset.h"
#include "users/Acces.h"
#include "users/Entorn.h"

#include "kit/DataFixture.h"
#include "kit/Login.h"
#include "kit/ModalScript.h"
#include "kit/Sql.h"
#include "kit/Wait.h"
#include "widgets/Finestres.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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
    { 0, "Zero", 10, "0.0.0.0", 10 },
    { 1, "Montse", 10, "0.0.0.0", 10 },
    { 2, "Berta", 3, "192.168.1.", 0 },
    { 3, "Carles", 5, "recepcio", 5 },
    { 4, "Anna", 1, "0.0.0.0", 0 },
    { 5, "Dolors", 0, "0.0.0.0", 0 },
    { 6, "Gran", 1000, "0.0.0.0", 0 },
    { 7, "Jordi", 9, "10.0.0.", 5 },
};

struct UsersFixture : DataFixture
{
    int finals = 0; // times the program was told to end
    QStringList avisos; // texts of the day-comment notices opened

    UsersFixture()
    {
        {
            auto att = owner();
            for (const UsuariProva &u : kUsuaris)
                Sql::exec(*att,
                    QStringLiteral(
                        R"(insert into "Usuaris" ("Codi", "Nom", "Pass", "Nivell", "ip", "altres") values (?, ?, ?, ?, ?, ?))"),
                    { u.codi, QString::fromLatin1(u.nom), hashComu(), u.nivell,
                        QString::fromLatin1(u.ip), u.altres });
        }
        open();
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
        close();
    }

    QStringList llegirIni(const QString &section, const QStringList &keys) const
    {
        QStringList v;
        LlegirIni(ini(), section, keys, v);
        return v;
    }

    QVariant valor(const QString &text, const QVariantList &params = {}) const
    {
        return value(text, params);
    }
};

inline void obrirAcces()
{
    TfrAcces *frAcces = nullptr;
    ObrirFinestra(frAcces);
}

} // namespace vz::test
