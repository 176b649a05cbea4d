#pragma once
// Making a backup file of the database and putting one back.

#include "backup/Verificar.h"
#include "backup/Zip.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace vz {

// The database is not a sound diary (damaged, shut down, not the program's): what
// verificarBaseDades found, for the user.
class ErrorVerificacio : public ErrorCopia
{
public:
    explicit ErrorVerificacio(const Verificacio &v)
        : ErrorCopia(
            v.detall.isEmpty() ? textDefecte(v.defecte) : textDefecte(v.defecte) + u'\n' + v.detall,
            v.defecte == Defecte::SenseDrets)
        , m_defecte(v.defecte)
    { }
    Defecte defecte() const { return m_defecte; }

private:
    Defecte m_defecte;
};

// Where the database of the settings lies and how to reach its engine.
struct BaseDades
{
    QString servidor; // "Servidor" of section "Directoris"; empty for the embedded engine only
    QString dirServ; // "DirServ", ends with a separator
    QString usuari; // the program's database account
    QString contrasenya;
    // The program's data folder, where a restore on a server leaves its note while the
    // database is shut down; empty for none.
    QString dirDades;
    // The database file's name in dirServ, when it is not the program's own.
    QString nomFitxer;

    // Read from the settings file of the program folder.
    static BaseDades delsAjustos(
        const QString &fitxerIni, const QString &usuari, const QString &contrasenya);
    // On this computer the file itself is copied; a named server is reached through its
    // service manager. No server at all: the embedded engine.
    bool local() const;
    QString fitxer() const; // the file the connection opens, for a local database
};

// The database file as the settings name it (for a named server, the share path).
QString CamiBaseDades(const QString &servidor, const QString &dirServ);
// "Agenda_5_3_2004.csa"
QString nomFitxerCopia(const QDate &dia);
// Where a backup is proposed and first looked for: the user's documents (the program folder
// is hidden from him on this platform), else his home folder. Ends with a separator.
QString carpetaCopies();

// Member names of a backup file: the file copy, or a logical backup of a named server.
QString membreFitxer();
QString membreLogic();

// Writes the backup file `arxiu` from a consistent copy of the database that has passed the
// same check as a restore (verificarBaseDades; ErrorVerificacio when it fails); the archive is
// read back whole before it is put in place. Without `substituir` an existing `arxiu` is
// refused. Throws ErrorCopia; nothing is left at `arxiu` then (an earlier file there stays as
// it was).
void crearCopia(
    const BaseDades &bd, const QString &arxiu, Progres *progres = nullptr, bool substituir = true);

// What backups and restores of processes that are gone left behind: the database copies
// beside a database of this computer, the check databases that restores through the server
// left in its folder (found by their marks in the program's data folder) and the working
// folders in the program's backup folder `dirCopies` (empty for none). A live process's are
// kept.
void treureRestesCopies(const BaseDades &bd, const QString &dirCopies);

enum class Restauracio {
    Feta,
    EnUs, // somebody holds the database, or it is not there: nothing changed
    Refusada, // the archive is damaged or not a backup: nothing changed
    SenseDrets, // the database account may not replace it (does not own it): nothing changed
};

struct ResultatRestaurar
{
    ResultatRestaurar() = default;
    ResultatRestaurar(Restauracio r, const QString &d)
        : resultat(r)
        , detall(d)
    { }
    Restauracio resultat = Restauracio::Refusada;
    QString detall; // the reason, for the user
    // Why the archive's database is not a sound diary, when that was the reason.
    Defecte defecte = Defecte::Cap;
    // Where the database as it was before is kept once it has been replaced.
    QString anterior;
    // Steps that failed without undoing the result (a note or a temporary file left behind).
    QStringList avisos;
};

// Puts the database of `arxiu` in place of the current one, only when the archive is whole,
// its database passes verificarBaseDades, and nobody else has the database open; only that
// member is read. The old database is kept (ResultatRestaurar::anterior), and put back when
// the program cannot open the new one in its place. The caller has closed its own connection
// and keeps it closed until this returns.
ResultatRestaurar restaurar(const BaseDades &bd, const QString &arxiu, Progres *progres = nullptr);

// Ends a backup lock whose owner is gone (a crash during a backup). True when one was ended.
bool acabarBloqueigAbandonat(const BaseDades &bd);

} // namespace vz
