#pragma once
// The program as its start leaves it before the login: a program folder with the Catalan texts
// and the icon, the data module on the database put there, and the hours file made if it was
// missing. The program's end is counted instead of done.

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/PasswordHash.h"
#include "data/tables/CachedDataset.h"
#include "diary/Config.h"
#include "users/Entorn.h"

#include "kit/ProgramFolder.h"
#include "kit/ProgramRun.h"
#include "widgets/Finestres.h"

#include <memory>
#include <tuple>

namespace vz::test {

struct AppFixture
{
    ProgramFolder dir;
    std::unique_ptr<TDades> dades;
    int finals = 0;

    explicit AppFixture(bool icona = true)
    {
        dir.useLanguage(QStringLiteral("Cat"));
        if (icona)
            dir.copyFromProgram(QStringLiteral("Vuzeda.ico"));
    }
    ~AppFixture()
    {
        setAcabador({});
        reiniciarFiPrograma();
        setFinestraPrincipal(nullptr);
        setDades(nullptr);
        dades.reset();
    }
    AppFixture(const AppFixture &) = delete;
    AppFixture &operator=(const AppFixture &) = delete;

    // What a start of the program does once the database is in place.
    void start()
    {
        dades = std::make_unique<TDades>();
        setDades(dades.get());
        TfrConfig::crearHoresSiFalten(*dades);
        reiniciarFiPrograma();
        setAcabador([this] { ++finals; });
    }

    // vuzeda-db makes a database in `folder`, its administrator "admin" (code 1, level 10)
    // with the password `clau`; what the tool said when it failed, else nothing.
    static QString createDatabase(const QString &folder, const QString &clau)
    {
        const ProgramRun r = ProgramRun::vuzedaDb({ QStringLiteral("create"), folder },
            ProgramRun::withVariable(QStringLiteral("VUZEDA_ADMIN_PASSWORD"), clau), 60000);
        return r.succeeded() ? QString() : QStringLiteral("vuzeda-db create: ") + r.err;
    }

    // createDatabase in `model`'s data folder, and three more users added through the program's
    // own users dataset: Marta (code 2, level 10), Jordi (3, level 9), Pere (5, level 3), all
    // with the password `clau`. What failed, else nothing.
    static QString createModel(ProgramFolder &model, const QString &clau)
    {
        QString error = createDatabase(model.filePath(QStringLiteral("Dades")), clau);
        if (!error.isEmpty())
            return error;
        {
            TDades d;
            CachedDataset &u = *d.sdUsuaris;
            u.open();
            const QString hash = hashPassword(clau);
            for (const auto &[codi, nom, nivell] : { std::tuple { 2, "Marta", 10 },
                     std::tuple { 3, "Jordi", 9 }, std::tuple { 5, "Pere", 3 } }) {
                const int r = u.append();
                u.setValue(r, QStringLiteral("Codi"), codi);
                u.setValue(r, QStringLiteral("Nom"), QString::fromLatin1(nom));
                u.setValue(r, QStringLiteral("Pass"), hash);
                u.setValue(r, QStringLiteral("Nivell"), nivell);
            }
            if (!u.applyUpdates())
                error = QStringLiteral("users not stored");
        }
        setDirAplicacio({});
        return error;
    }
};

} // namespace vz::test
