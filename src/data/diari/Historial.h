#pragma once
// The history of the day book's lines and comments ("Versions", filled by the database's
// triggers: the schema's step pas::Versions), who wrote each version, and its pruning.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

namespace vz {

namespace fb {
class Attachment;
}
class TDades;

// Which of a day's texts a version belongs to.
constexpr int kCampLinia = 0;
constexpr int kCampComentari1 = 1;
constexpr int kCampComentari2 = 2;

// How long history is kept when the settings say nothing.
constexpr int kDiesHistorial = 400;

struct VersioHistorial
{
    // Its order among versions of the same moment: the writer's transaction, then its count
    // within it. Versions carried from the first history table have transaction 0.
    qint64 transaccio = 0;
    qint64 ordre = 0;
    int usuari = 0; // whose diary
    QDate dia;
    int camp = kCampLinia;
    QTime hora; // a line's slot; none for a comment
    QString notaAbans;
    QString nota;
    int colorAbans = 0;
    int color = 0;
    bool avisAbans = false;
    bool avis = false;
    int autor = -1; // the program's user who stored it; -1 when the writer named none
    QString nomAutor; // that user's name now; empty when unknown or since deleted
    QString compte; // the database account of the writer
    QString equip; // the computer it came from, as the program or the engine named it
    QDateTime moment; // the server's time

    // The writer as a person reads it: the user's name, else the account it came through.
    QString qui() const;
    // "Anna · 13/12/2026 10:32 · RECEPCIO"
    QString resum() const;
};

// The relation the history is read from: the table, or for a person's own server account the
// view of the diaries he may open (the users, and the writers' names, then come through
// "VUsuaris": a writer he may not see is named by his code).
QString relacioHistorial(bool comptePersonal);

// The table and its triggers are there (an older database may lack them). Throws fb::DbError.
bool teHistorial(fb::Attachment &att);

// Names the program's user and computer on the attachment for the triggers; `usuari` -1
// names nobody. Kept by the attachment until changed. Throws fb::DbError.
void identificarAutor(fb::Attachment &att, int usuari, const QString &equip);

// The versions of one line (`camp` kCampLinia, its `hora`) or comment of `usuari`'s day,
// newest first; none when that diary's owner has a level outside [nivellDe, nivellFins], the
// levels whose diaries the session may view; `comptePersonal` reads relacioHistorial(true).
// Throws fb::DbError.
QList<VersioHistorial> versionsHistorial(fb::Attachment &att, int usuari, const QDate &dia,
    int camp, const QTime &hora, int nivellDe, int nivellFins, bool comptePersonal = false);
// Every change of `usuari`'s day, newest first, with the same rule of levels. Throws
// fb::DbError.
QList<VersioHistorial> canvisDelDia(fb::Attachment &att, int usuari, const QDate &dia, int nivellDe,
    int nivellFins, bool comptePersonal = false);

// Who stored `text` as the newest version of that line or comment, as VersioHistorial::resum()
// says it; empty when unknown (no history, another text since). For the save's question, on
// a diary being edited: no levels. Never throws.
QString autorDelText(
    TDades &dades, int usuari, const QDate &dia, int camp, const QTime &hora, const QString &text);

// Deletes the versions older than `dies` days before the server's now, except the newest of
// each line and comment (who stored it last stays known). The number deleted. Throws
// fb::DbError; nothing when the table is not there.
int podarHistorial(fb::Attachment &att, int dies);

// The setting "Historial"/"Dies" of `fitxerIni`: days to keep, kDiesHistorial unless a
// positive number is given.
int diesHistorial(const QString &fitxerIni);

// The session's reads, on the day book's connection and levels (through EsperaServidor).
bool teHistorial(TDades &dades);
QList<VersioHistorial> versionsHistorial(
    TDades &dades, int usuari, const QDate &dia, int camp, const QTime &hora);
QList<VersioHistorial> canvisDelDia(TDades &dades, int usuari, const QDate &dia);
// Puts version `v` of a line or comment of the day on show back, through the day book's own
// save: a text that another desktop stored since the load asks the usual question. True when
// the day book then holds it stored; false when it is not of the day on show, was declined or
// is not saved (then marked as not saved, as any line).
bool restaurarVersio(TDades &dades, const VersioHistorial &v);
// Ctrl+Z in the day book: the newest version that this session stored of a line, while the
// day book still shows it (that of the line at `hora` first, else the latest one), is undone
// through the day book's save, which asks when another desktop stored the line since. False
// when there is none, or it was not undone.
bool desferCanvi(TDades &dades, const QTime &hora);
// The same for the day's comment `camp` (kCampComentari1 or 2).
bool desferComentari(TDades &dades, int camp);
// The newest version of each text of the day on show, for the day book's "who stored it";
// empty without history. Throws fb::DbError.
QList<VersioHistorial> darreresVersions(TDades &dades);
// The administrator's login: prunes on an attachment of its own, on a thread of its own, so
// nothing waits for it; the program's end waits for it to finish.
void podarEnSegonPla(TDades &dades);

} // namespace vz
