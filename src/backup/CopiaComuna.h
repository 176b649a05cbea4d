#pragma once
// What the two routes of a backup or restore share: the file copied on this computer
// (CopiaFitxer.cpp) and the server's services (CopiaServidor.cpp). Internal to the backup.

#include "backup/Copia.h"
#include "data/fb/FbDatabase.h"
#include "data/fb/FbServices.h"

#include <QString>

#include <exception>
#include <memory>

namespace vz::copia {

// The engine that holds the database: a server answering on this computer, or else this
// process's embedded engine (which trusts the name it is given and needs no password).
struct Motor
{
    QString servidor; // empty for the embedded engine
    QString usuari;
    QString contrasenya;

    QString cami(const QString &file) const
    {
        return servidor.isEmpty() ? file : servidor + u':' + file;
    }
    std::unique_ptr<fb::Attachment> attach(const QString &file) const
    {
        fb::ConnectParams p;
        p.database = cami(file);
        p.user = usuari;
        p.password = contrasenya;
        return fb::Attachment::attach(p);
    }
    fb::ServiceParams serveis() const { return { servidor, usuari, contrasenya }; }
};

Motor motorLocal(const BaseDades &bd);

QString nomTemporal(const QString &folder, const QString &what);
// Temporary files of a backup or restore that was killed halfway: their process is gone.
void treureRestes(const QString &folder);
// The engine's words follow the reason in the user's language, where there is one.
ErrorCopia errorDe(const fb::DbError &e);
// What a failed step tells the user: its reason, and a missing right when that was the cause.
ResultatRestaurar fallada(const std::exception &e, Restauracio altrament);
// A server on this computer may hold the file in a folder of its own; then only its services
// reach it, as for a server elsewhere.
bool alNostreAbast(const BaseDades &bd);
void treure(const QString &file);
// Throws ErrorVerificacio unless `file` is a sound diary for the program; `validar` runs the
// engine's validation too.
void verificar(const BaseDades &bd, const Motor &m, const QString &file, bool validar = true);
// A free name for the database as it was, beside `folder`'s others: the moment it was
// replaced, so that the user can tell one from another.
QString nomAnterior(const QString &folder, const QString &extensio);
QString textPas(const QString &what, const QString &why);
QString errnoText();
// Creates `database` (or, with `replace`, puts it in place of the one there) from the logical
// backup in the file `fbk`.
void restaurarDe(const fb::ServiceParams &serveis, const QString &database, const QString &fbk,
    bool replace = false);
bool renombrar(const QString &from, const QString &to);
bool esMembreFitxer(const MembreZip &membre);

// The file route (CopiaFitxer.cpp). Without `validar` the copy gets only the program's view
// checked, for a caller that validates the database coming out of the archive instead.
void crearCopiaLocal(const BaseDades &bd, const Motor &m, const QString &arxiu, Progres *progres,
    bool substituir, bool validar = true);
ResultatRestaurar restaurarFitxer(const BaseDades &bd, const Motor &m, ZipLectura &zip,
    const MembreZip &membre, Progres *progres);

// The server route (CopiaServidor.cpp).
void crearCopiaServidor(
    const BaseDades &bd, const QString &arxiu, Progres *progres, bool substituir);
ResultatRestaurar restaurarPelServidor(
    const BaseDades &bd, ZipLectura &zip, const MembreZip &membre, Progres *progres);
// The check databases of restores through `bd`'s server whose process is gone. A mark stays
// while its database may still be there (the server unreachable, or still letting go of it).
void treureProvesServidor(const BaseDades &bd);

} // namespace vz::copia
