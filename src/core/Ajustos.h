#pragma once
// The settings file, Zivera300.ini in the program folder: every section and key the program
// reads or writes, with its type and the value a reader gets when the key is missing or not
// valid. Files written by older versions are read as they are: the format is FitxerIni's, and
// values are written as those versions wrote them (decimal numbers, "True" / "False", colours as
// 0x00BBGGRR integers). A new setting is one more line below, beside its section's keys.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vz {

// The file in `carpeta` (with or without a trailing separator).
QString fitxerAjustos(const QString &carpeta);

// A key of the settings file read as T: QString, int, bool or QColor.
template <typename T> struct Clau
{
    // What a text key's default, and a colour's (a Windows colour integer), are made of.
    using Defecte = std::conditional_t<std::is_same_v<T, QString>, const char *,
        std::conditional_t<std::is_same_v<T, QColor>, quint32, T>>;

    const char *seccio;
    const char *nom;
    Defecte perDefecte;
    // A truth value read strictly: only the text "True" is true.
    bool nomesTrue = false;
};

namespace ajust {

// "Directoris": where the database lives, the login window's memory and the program's account.
inline constexpr Clau<QString> Servidor { "Directoris", "Servidor", "" }; // "localhost": here
inline constexpr Clau<QString> DirServ { "Directoris", "DirServ", "" }; // ends with a separator
inline constexpr Clau<QString> Usuari { "Directoris", "Usuari", "" }; // last user of the login
inline constexpr Clau<QString> Psswrd { "Directoris", "Psswrd", "" }; // never read; wiped
inline constexpr Clau<bool> Record { "Directoris", "Record", false, true };
// The program's database account: the one the schema grants to (fb::Schema::defaultAccount).
inline constexpr Clau<QString> UsuariBD { "Directoris", "UsuariBD", "MORVEL" };
inline constexpr Clau<QString> ClauBD { "Directoris", "ClauBD", "35" };
// A database whose users are server accounts: the password of the account that reads the
// login's list of names (ComptesPersonals.h); when set, ClauBD is never read.
inline constexpr Clau<QString> ClauLlista { "Directoris", "ClauLlista", "" };

// "Horari": list positions of the schedule window's boxes; 15 is past the end of every list.
inline constexpr Clau<int> H1 { "Horari", "H1", 8 }; // 09:00
inline constexpr Clau<int> H2 { "Horari", "H2", 13 }; // 14:00
inline constexpr Clau<int> H3 { "Horari", "H3", 15 }; // 16:00
inline constexpr Clau<int> H4 { "Horari", "H4", 17 }; // 18:00
inline constexpr Clau<int> PasD1 { "Horari", "D1", 0 }; // "Res": a break
inline constexpr Clau<int> PasD2 { "Horari", "D2", 2 }; // 30 min
inline constexpr Clau<int> PasD3 { "Horari", "D3", 0 };
inline constexpr Clau<int> PasD4 { "Horari", "D4", 2 };
inline constexpr Clau<int> PasD5 { "Horari", "D5", 0 };
inline constexpr Clau<int> Avis { "Horari", "Avis", 15 }; // 0 no alarms, n every n x 5 minutes
inline constexpr Clau<int> So { "Horari", "So", 15 }; // 1 silent, anything else sounds

// "Descans": the hour each period's break starts at, -1 for none.
inline constexpr Clau<int> Descans1 { "Descans", "D1", -1 };
inline constexpr Clau<int> Descans2 { "Descans", "D2", -1 };
inline constexpr Clau<int> Descans3 { "Descans", "D3", -1 };
inline constexpr Clau<int> Descans4 { "Descans", "D4", -1 };
inline constexpr Clau<int> Descans5 { "Descans", "D5", -1 };

// "Colors": the views' colours; the defaults are what shows before anyone chose any.
inline constexpr Clau<QColor> ColorUS { "Colors", "US", 14339516 }; // greyish blue
inline constexpr Clau<QColor> ColorUN { "Colors", "UN", 16777215 }; // white
inline constexpr Clau<QColor> ColorHS { "Colors", "HS", 16579013 };
inline constexpr Clau<QColor> ColorHN { "Colors", "HN", 16777215 };
inline constexpr Clau<QColor> ColorHD { "Colors", "HD", 13564667 }; // pale yellow
inline constexpr Clau<QColor> ColorCO { "Colors", "CO", 15455958 };
inline constexpr Clau<QColor> ColorDE { "Colors", "DE", 14342874 }; // light grey
inline constexpr Clau<QColor> ColorFS { "Colors", "FS", 16777215 };
inline constexpr Clau<QColor> ColorFC { "Colors", "FC", 16777215 };
inline constexpr Clau<QColor> ColorTC { "Colors", "TC", 0 }; // black
inline constexpr Clau<QColor> ColorAC { "Colors", "AC", 8421504 }; // grey
inline constexpr Clau<QColor> ColorRC { "Colors", "RC", 16777215 };
inline constexpr Clau<QColor> ColorMC { "Colors", "MC", 16711680 }; // blue
inline constexpr Clau<QColor> ColorML { "Colors", "ML", 16777215 };
inline constexpr Clau<QColor> ColorCS { "Colors", "CS", 14277289 };
inline constexpr Clau<QColor> ColorCN { "Colors", "CN", 13882323 }; // light grey

// "ConfigCont": whether each contact grid column shows; a missing key shows it.
inline constexpr Clau<bool> Columna1 { "ConfigCont", "Co1", true };
inline constexpr Clau<bool> Columna2 { "ConfigCont", "Co2", true };
inline constexpr Clau<bool> Columna3 { "ConfigCont", "Co3", true };
inline constexpr Clau<bool> Columna4 { "ConfigCont", "Co4", true };
inline constexpr Clau<bool> Columna5 { "ConfigCont", "Co5", true };
inline constexpr Clau<bool> Columna6 { "ConfigCont", "Co6", true };
inline constexpr Clau<bool> Columna7 { "ConfigCont", "Co7", true };
inline constexpr Clau<bool> Columna8 { "ConfigCont", "Co8", true };
inline constexpr Clau<bool> Columna9 { "ConfigCont", "Co9", true };
inline constexpr Clau<bool> Columna10 { "ConfigCont", "Co10", true };
inline constexpr Clau<bool> Columna11 { "ConfigCont", "Co11", true };
inline constexpr Clau<bool> Columna12 { "ConfigCont", "Co12", true };
inline constexpr Clau<bool> Columna13 { "ConfigCont", "Co13", true };
inline constexpr Clau<bool> Columna14 { "ConfigCont", "Co14", true };

// "CopiaAutomatica": the backups a desktop with its own database makes by itself. The user
// chooses the first three; the rest is the record of the last good backup and the last failure.
inline constexpr Clau<int> CopiaCadaDies { "CopiaAutomatica", "CadaDies", 1 }; // 0: never
inline constexpr Clau<QString> CopiaCarpeta { "CopiaAutomatica", "Carpeta", "" }; // "": documents
inline constexpr Clau<int> CopiaConservar { "CopiaAutomatica", "Conservar", 14 };
inline constexpr Clau<QString> CopiaDarreraData { "CopiaAutomatica", "DarreraData", "" }; // ISO
inline constexpr Clau<QString> CopiaDarreraMida { "CopiaAutomatica", "DarreraMida", "" }; // bytes
inline constexpr Clau<QString> CopiaDarrerFitxer { "CopiaAutomatica", "DarrerFitxer", "" };
inline constexpr Clau<QString> CopiaDarrerIntent { "CopiaAutomatica", "DarrerIntent", "" };
inline constexpr Clau<QString> CopiaDarrerError { "CopiaAutomatica", "DarrerError", "" };
inline constexpr Clau<QString> CopiaPrimerIntent { "CopiaAutomatica", "PrimerIntent", "" };

// "Historial": versions older than this many days go at the administrator's login.
inline constexpr Clau<int> DiesHistorial { "Historial", "Dies", 400 };

// "DiaEquip": the team's day columns, as user codes separated by commas.
inline constexpr Clau<QString> EquipOrdre { "DiaEquip", "Ordre", "" };
inline constexpr Clau<QString> EquipAmagats { "DiaEquip", "Amagats", "" };

// The groups written together, in the order they are written.
inline constexpr std::array kHorari { H1, H2, H3, H4, PasD1, PasD2, PasD3, PasD4, PasD5, Avis, So };
inline constexpr std::array kDescans { Descans1, Descans2, Descans3, Descans4, Descans5 };
inline constexpr std::array kColors { ColorUS, ColorUN, ColorHS, ColorHN, ColorHD, ColorCO, ColorDE,
    ColorFS, ColorFC, ColorTC, ColorAC, ColorRC, ColorMC, ColorML, ColorCS, ColorCN };
inline constexpr std::array kColumnesContactes { Columna1, Columna2, Columna3, Columna4, Columna5,
    Columna6, Columna7, Columna8, Columna9, Columna10, Columna11, Columna12, Columna13, Columna14 };

} // namespace ajust

// The text a value is stored as; the value a stored text means, or none when it means none
// (truth values: "True" / "False" in any letter case, or a number, 0 false); the key's default.
QString textAjust(const QString &valor);
QString textAjust(int valor);
QString textAjust(bool valor);
QString textAjust(const QColor &valor);
std::optional<QString> valorValid(const Clau<QString> &clau, const QString &text);
std::optional<int> valorValid(const Clau<int> &clau, const QString &text);
std::optional<bool> valorValid(const Clau<bool> &clau, const QString &text);
std::optional<QColor> valorValid(const Clau<QColor> &clau, const QString &text);
QString perDefecte(const Clau<QString> &clau);
int perDefecte(const Clau<int> &clau);
bool perDefecte(const Clau<bool> &clau);
QColor perDefecte(const Clau<QColor> &clau);
template <typename T> T valorAjust(const Clau<T> &clau, const QString &text)
{
    return valorValid(clau, text).value_or(perDefecte(clau));
}

// The settings file at `fitxer`. Each read is one read of the file and each write one replace
// of it, so keys read or written together are of one section, a file that cannot be read
// shows FitxerIni's access error once, and a refused write is shown and leaves the file as it
// was (the call says false).
class Ajustos
{
public:
    explicit Ajustos(QString fitxer)
        : m_fitxer(std::move(fitxer))
    { }
    const QString &fitxer() const { return m_fitxer; }

    template <typename T> T valor(const Clau<T> &clau) const { return std::get<0>(valors(clau)); }
    template <typename... T> std::tuple<T...> valors(const Clau<T> &...claus) const
    {
        const char *seccions[] = { claus.seccio... };
        QStringList t;
        llegir(seccions, sizeof...(T), { QLatin1String(claus.nom)... }, t);
        return valorsDe(t, std::index_sequence_for<T...> {}, claus...);
    }
    template <typename T, std::size_t N> QList<T> llista(const std::array<Clau<T>, N> &claus) const
    {
        return llista(claus.data(), claus.size());
    }
    template <typename T> QList<T> llista(std::initializer_list<Clau<T>> claus) const
    {
        return llista(claus.begin(), claus.size());
    }

    // The text as stored, for a reader that tells a missing value from a wrong one.
    template <typename T> QString text(const Clau<T> &clau) const
    {
        QStringList t;
        llegir(&clau.seccio, 1, { QLatin1String(clau.nom) }, t);
        return t.value(0);
    }
    // A group's texts as stored, to put back later; none when the file could not be read.
    template <typename T, std::size_t N>
    std::optional<QStringList> textos(const std::array<Clau<T>, N> &claus) const
    {
        QStringList t;
        if (!llegir(claus.data(), N, t))
            return std::nullopt;
        return t;
    }
    // Whether the file holds a valid value of its own for the key, other than its default.
    template <typename T> bool triat(const Clau<T> &clau) const
    {
        const std::optional<T> v = valorValid(clau, text(clau));
        return v && *v != perDefecte(clau);
    }

    // Keys of one section written in one replace of the file:
    //   Ajustos(f).escriure(ajust::Servidor).posar(ajust::Servidor, s).posar(ajust::DirServ, d)
    //       .desar();
    class Escriptura
    {
    public:
        template <typename T>
        Escriptura &posar(const Clau<T> &clau, const std::type_identity_t<T> &valor)
        {
            return posarText(clau.seccio, clau.nom, textAjust(valor));
        }
        template <typename T, std::size_t N>
        Escriptura &posar(const std::array<Clau<T>, N> &claus, const QList<T> &valors)
        {
            for (std::size_t i = 0; i < N; ++i)
                posar(claus[i], valors.value(qsizetype(i), perDefecte(claus[i])));
            return *this;
        }
        // Texts as stored (read with `text`), put back as they were.
        template <typename T> Escriptura &posarText(const Clau<T> &clau, const QString &text)
        {
            return posarText(clau.seccio, clau.nom, text);
        }
        // False, with the reason shown, when the file was left as it was.
        bool desar();

    private:
        friend class Ajustos;
        Escriptura(QString fitxer, const char *seccio)
            : m_fitxer(std::move(fitxer))
            , m_seccio(seccio)
        { }
        Escriptura &posarText(const char *seccio, const char *nom, const QString &text);

        QString m_fitxer;
        const char *m_seccio;
        QStringList m_claus;
        QStringList m_valors;
    };
    // A write of the section of `clau` (or of a group); with nothing put, it still makes the
    // file if it is missing, as every write does.
    template <typename T> Escriptura escriure(const Clau<T> &clau) const
    {
        return Escriptura(m_fitxer, clau.seccio);
    }
    template <typename T, std::size_t N>
    Escriptura escriure(const std::array<Clau<T>, N> &claus) const
    {
        return Escriptura(m_fitxer, claus[0].seccio);
    }

private:
    template <typename... T, std::size_t... I>
    static std::tuple<T...> valorsDe(
        const QStringList &t, std::index_sequence<I...>, const Clau<T> &...claus)
    {
        return { valorAjust(claus, t.value(qsizetype(I)))... };
    }
    // False when the file exists and cannot be read (the error shown); every text is then empty.
    bool llegir(const char *const *seccions, std::size_t n, const QStringList &claus,
        QStringList &valors) const;
    template <typename T>
    bool llegir(const Clau<T> *claus, std::size_t n, QStringList &valors) const
    {
        QStringList noms;
        std::vector<const char *> seccions;
        for (std::size_t i = 0; i < n; ++i) {
            noms << QLatin1String(claus[i].nom);
            seccions.push_back(claus[i].seccio);
        }
        return llegir(seccions.data(), n, noms, valors);
    }
    template <typename T> QList<T> llista(const Clau<T> *claus, std::size_t n) const
    {
        QStringList t;
        llegir(claus, n, t);
        QList<T> out;
        for (std::size_t i = 0; i < n; ++i)
            out << valorAjust(claus[i], t.value(qsizetype(i)));
        return out;
    }

    QString m_fitxer;
};

} // namespace vz
