#pragma once
// The data module: one instance for the whole run. It owns the connection, the datasets, the
// local tables, the session state and the alarm timer; every window reaches them through it.

#include <QDate>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

namespace vz {

class CachedDataset;
class Connexio;
class LiveDay;
class LocalTable;
class PlainQuery;
namespace fb {
class DbError;
}

class TDades : public QObject
{
    Q_OBJECT
public:
    explicit TDades(QObject *parent = nullptr);
    ~TDades() override;

    // Session state.
    QString DirAplicacio;
    QString DirPrograma; // the program's own files, which it never writes
    QString DirDades;
    QString FitxerIni;
    QString NomServidor;
    QString DirServidor;
    QString IpLocal;
    QString NomEquip;
    int UsuariActiu = -1;
    int NivellActiu = 0;
    int VisibilitatActiva = 0;
    int UsuariVist = -1;
    // The user at the desk, named to the database's history of changes (Historial.h): set by
    // every login, -1 after "Tancar".
    int UsuariAutor = -1;
    void identificarAutor(int usuari);
    // The history's versions after this one were stored by this session (its undo's bound).
    qint64 PrimeraVersioSessio = 0;
    int UsuariContactes = 0;
    QDate DiaActiu;
    bool Carregant = false;

    // Texts of section "Dades".
    QStringList Missatges; // "Text0".."Text7"
    QStringList NomsDies; // index 1 = Sunday .. 7 = Saturday; index 0 unused
    QStringList TextosRestriccio; // "E1".."E3"

    // Files of the local tables and the alarm sound; set at creation, opened later.
    QString FitxerDiari;
    QString FitxerHores;
    QString FitxerComentaris;
    QString FitxerAlarma;

    QTimer Timer1;
    // "Avis" = 0 ("No avisar"): logins leave the alarm check off.
    bool SenseAvisos = false;
    // The hours file could not be read at the last load (the user has been told).
    bool HoresIllegibles = false;

    Connexio &ConAgenda();

    // Cached datasets on the database; edits reach it when their log is applied.
    std::unique_ptr<CachedDataset> sdUsuaris;
    std::unique_ptr<CachedDataset> sdVisUs; // :Codi1, :Codi2 (levels)
    std::unique_ptr<CachedDataset> sdComentaris; // :Usuari, :Dia
    std::unique_ptr<CachedDataset> sdDiari; // :Usuari, :Dia
    std::unique_ptr<CachedDataset> sdInfSetmanal1; // :DiaI, :DiaF, :Usuari
    std::unique_ptr<CachedDataset> sdInfSetmanal2; // :DiaI, :DiaF, :Usuari
    std::unique_ptr<CachedDataset> sdCont;
    std::unique_ptr<CachedDataset> sdGrup;
    std::unique_ptr<PlainQuery> sqSetmana; // :Usuari, :Dia

    // The displayed day book and the configured time slots.
    std::unique_ptr<LocalTable> csDiari;
    std::unique_ptr<LocalTable> csComentaris;
    std::unique_ptr<LocalTable> csHores;

    // The day book: loads csDiari and csComentaris for UsuariVist and DiaActiu.
    void CarregarDia();
    // Save-back of a posted line or comment: re-read, ask before overwriting a text that
    // another desktop stored since the load, and write only if the row still holds what was
    // read (one transaction; another desktop's write in between starts the save over).
    void csDiariBeforePost(LocalTable &table, int row);
    void csComentarisBeforePost(LocalTable &table, int row);
    // Takes into the day book what the database holds now for the day loaded: lines and
    // comments not being edited change at once; one being edited keeps what is typed, and the
    // day is read again when that edit ends (its save asks if the texts really differ).
    void refreshDay();
    // Lines and comments of the loaded day whose save failed: they keep what was typed, show
    // as not saved, and are saved again as soon as the server answers (before any refresh or
    // load may replace them).
    bool liniaNoDesada(const QTime &hora) const { return m_liniesNoDesades.contains(hora); }
    bool comentarisNoDesats() const { return m_comentarisNoDesats; }
    bool hiHaNoDesats() const { return !m_liniesNoDesades.isEmpty() || m_comentarisNoDesats; }
    // Saves again what failed before; `silenci`: in the background, with no box for a server
    // that still does not answer.
    void desarPendents(bool silenci);
    // Before the day book is left (another day or user, the program's end): what is still not
    // stored is tried again, and the user told of what remains, to try again, to take the
    // texts (to the clipboard) and go on, or to stay. False: stay on the day.
    bool potDeixarDia();
    // Hears other desktops' saves while the connection is open and the database has the
    // triggers for it.
    LiveDay &liveDay() { return *m_liveDay; }

    // What the windows read, in the data module's words: none of them knows a select.
    // The users this session may view (sdVisUs), by level: the session's levels are kept
    // even when the read fails (fb::DbError).
    int NivellVisibleDe = 0;
    int NivellVisibleFins = 0;
    void ObrirVisibles(int nivellDe, int nivellFins);
    // The orders of the address books: fields of "Contactes", the group by its name.
    enum class OrdreContactes {
        Nom,
        Alies,
        Empresa,
        Carrec,
        Adreca,
        CP,
        Poblacio,
        Tel,
        Fax,
        Mob,
        TelCasa,
        Correu,
        Web,
        Grup
    };
    // Opens sdCont on the book of `propietari` (0: the shared one) in `ordre`, its new contacts
    // going to that book. Refused (std::logic_error) while changes wait; fb::DbError.
    void ObrirContactes(int propietari, OrdreContactes ordre);
    // The week from `inici` of `usuari` for the weekly report (sdInfSetmanal1, 2).
    void TriarSetmanaInforme(int usuari, const QDate &inici);
    // The lines of one day in time order, through the week's query (sqSetmana or one like
    // it); runs on any thread, the query being the caller's while it does.
    static QList<std::pair<QTime, QString>> LiniesDelDia(
        PlainQuery &setmana, int usuari, const QDate &dia);

    // Contacts of every book filed in group `codi`.
    int ContactesDelGrup(const QVariant &codi);
    // Deletes group `codi` and leaves its contacts without a group. Throws fb::DbError.
    void BorrarGrup(const QVariant &codi);

    // One line of a diary as stored: what the day book and the team's day save.
    struct LiniaDia
    {
        QString nota;
        int color = 0;
        bool avis = false;
        bool operator==(const LiniaDia &) const = default;
    };
    // Stores `local` as `usuari`'s line of `dia` at `hora`. Only what differs from `carregada`
    // (what the screen last took from the database) is written; another desktop's note stored
    // since then is replaced only after the question, which names its writer. Returns what the
    // database holds afterwards. Throws fb::DbError; `silenci`: a retry in the background.
    LiniaDia DesarLinia(int usuari, const QDate &dia, const QTime &hora, const LiniaDia &local,
        const LiniaDia &carregada, bool silenci = false);
    // Whether this session may change `usuari`'s diary: as in the day book, any diary it may
    // view (sdVisUs).
    bool PotEditarDiari(int usuari) const;

    // Reconcile hook of the editable datasets: the refusal in readable words.
    void RecError(const fb::DbError &error, int row);
    // The text RecError shows for an engine message.
    static QString textRecError(const QString &message, const QStringList &textosRestriccio);

    void CarregarTextos();
    void LlegirEquip();
    // Reads the data location from the settings and opens the connection; on failure shows
    // the connection message and the data location dialog with the reason, and tries the
    // location accepted there at once, until it connects or the dialog is cancelled
    // (ConnexioAbandonada: the program then ends).
    void Connectar();
    bool ConnexioAbandonada = false;
    // The data location dialog (the settings'), which the program sets: asks where the data
    // lie, for `motiu`; `arrencada`, at start-up, where the place chosen is tried at once.
    // True when a new place was stored. Unset, nothing is asked and the answer is false.
    using DemanarCarpeta = std::function<bool(const QString &fitxerIni, const QString &dirAplicacio,
        const QString &motiu, const QString &detall, bool arrencada)>;
    static void setDemanarCarpeta(DemanarCarpeta demanar);
    bool demanarCarpeta(const QString &motiu, const QString &detall = {}, bool arrencada = false);
    // A database whose users are server accounts (ComptesPersonals.h): the settings hold the
    // list account's password (ClauLlista), and then no shared account is used. Read by
    // Connectar. Until the login nothing is attached: the login window shows LlistaAcces, and
    // the login attaches the data module's connection as the person (EntrarCom).
    bool ComptesPersonals = false;
    struct EntradaLlista
    {
        int codi = 0;
        QString nom;
        QString ip; // the computers he may log in from, as the users' table holds them
        QString compte; // his server account; empty for a user the conversion has not reached
    };
    QList<EntradaLlista> LlistaAcces;
    // The login's list, read as the list account on an attachment of its own, closed again
    // before it returns; runs on any thread. Throws fb::DbError.
    static QList<EntradaLlista> llegirLlistaAcces(
        const QString &server, const QString &folder, const QString &clauLlista);
    // What the server says of the person attached now (view "UsuariConnectat"): nothing when
    // his row does not admit this computer.
    struct Persona
    {
        int codi = -1;
        int nivell = 0;
        int altres = 0;
    };
    // Attaches the data module's connection as `compte` with `clau`; the server checks the
    // password. Runs on a worker thread (the login's), while nothing else uses the connection;
    // the datasets of a session before are closed first, on the window's thread, by
    // tancarSessio. Throws fb::DbError (ErrorBD::AccesRefusat for a wrong password).
    Persona EntrarCom(const QString &compte, const QString &clau);
    // The session's datasets closed and the connection detached: before another person's
    // attach.
    void tancarSessio();
    // The person's own password, on the server (ALTER CURRENT USER): the one-time password
    // of a conversion, or his own choice. Throws fb::DbError.
    void CanviarClauPropia(const QString &nova);
    // The account attached carries the conversion's one-time password.
    bool TeClauProvisional();

    // The database account: a setting, "MORVEL" and "35" unless the settings say otherwise.
    QString usuariBaseDades() const;
    QString contrasenyaBaseDades() const;

    // The engine's reason for the last failed connection, shown in the data location dialog.
    QString ErrorConnexio;

signals:
    // Somebody (this desktop too) stored a change in this user's diary; the day book has
    // already taken it when this is emitted.
    void diaryChanged(int user);
    // A line or comment became not saved, or was saved after all.
    void noDesatsChanged();

private:
    void crearDatasets();
    // The users' text for the kind of database (ComptesPersonals).
    void triarSqlUsuaris();
    void prepararDiari(); // hooks of the day-book tables
    void copiarFitxersIdioma();
    void llegirIntervalAvis();
    void obrirConnexio();
    void prepararDiaViu();
    void prepararNoDesats();
    void diaryHeard(int user);

    std::unique_ptr<Connexio> m_conAgenda;
    // Whose day the day-book tables hold: saves go there even when a later load failed after
    // UsuariVist or DiaActiu had already moved on.
    int m_usuariCarregat = -1;
    QDate m_diaCarregat;
    // What the day book last took from the database: a save writes only the fields that
    // differ from these, and leaves the others as the database holds them now.
    struct ComentarisDia
    {
        QString com[2];
        bool avis[2] = { false, false };
    };
    QMap<QTime, LiniaDia> m_liniesCarregades; // by slot; a slot without a row is absent
    ComentarisDia m_comentarisCarregats;
    QSet<QTime> m_liniesNoDesades;
    bool m_comentarisNoDesats = false;
    bool m_desantPendents = false; // a retry: a server still silent says nothing
    bool m_reintentSilencios = false; // in the background: no box while waiting either
    QTimer m_reintent;
    void marcarNoDesat(const QTime *hora, bool noDesat); // null: the comments
    void oblidarNoDesats();
    QString textNoDesats() const;
    std::unique_ptr<LiveDay> m_liveDay;
    bool m_refreshPending = false;
};

// The one instance, created at start-up before the main window.
TDades *Dades();
void setDades(TDades *dades);

} // namespace vz
