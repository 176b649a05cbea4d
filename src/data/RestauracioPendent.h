#pragma once
// A restore on a server shuts the database down while it replaces it. Should the program die
// before it ends, the database would stay shut for every desktop; a note in the program's data
// folder, written before the shutdown and removed at the end, lets the next connect mend it.

#include <QString>

#include <optional>

namespace vz {

class Connexio;

struct RestauracioPendent
{
    enum class Fase {
        Aturada, // the old database is shut down, whole
        Substituint, // the new one is going in over it; the old one is saved whole in `vella`
    };
    QString servidor;
    QString baseDades; // as the server names it: folder + file
    Fase fase = Fase::Aturada;
    QString vella; // where the restore saves the old database
    qint64 pid = 0; // the restoring process, and the system run it belongs to
    QString arrencada;

    // Written to the disc before it returns; false when it could not be.
    bool escriure(const QString &dirDades) const;
    static std::optional<RestauracioPendent> llegir(const QString &dirDades);
    // False when the note is still there.
    static bool treure(const QString &dirDades);
    static QString fitxer(const QString &dirDades);
    // Filled with this process as the owner.
    static RestauracioPendent daquest(const QString &servidor, const QString &baseDades);
    bool propietariViu() const;
};

// Opens the connection as Connexio::open does. When it fails because the database is shut down
// and the note of a restore that died halfway names that database, an old database left whole
// is brought back online (the owner may) and opened; a new one left half made is reported
// with where the old one is kept, rather than opened. A note that names a file outside the
// program's data folder was not written by the program: it is set aside unread, and `avis`
// (when given) says so. Throws fb::DbError.
void obrirConnexio(Connexio &con, const QString &dirDades, const QString &server,
    const QString &folder, const QString &user, const QString &password, QString *avis = nullptr);

} // namespace vz
