#pragma once
// Flagged lines whose time passed while nobody was looking, and the moment of each user's
// last session, kept in a small table of its own ("DarreresSessions").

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

struct AvisPendent
{
    QDate dia;
    QTime hora;
    QString nota;
};

// How far back the lines are looked for, whatever the last session.
constexpr int kDiesAvisosPendents = 31;

// The sessions table is there (the schema's step pas::TaulaSessions: an older database may
// lack it). Throws fb::DbError.
bool teTaulaSessions(fb::Attachment &att);

// The start of the last session of `usuari`; invalid when none is known or the table cannot
// be read.
QDateTime darreraSessio(TDades &dades, int usuari);
// Remembers `moment` as the start of the session of `usuari`; false when it could not.
bool registrarSessio(TDades &dades, int usuari, const QDateTime &moment);

// Where the list starts: after the last session, but never before the start of the day
// kDiesAvisosPendents days before `ara`.
QDateTime iniciAvisosPendents(const QDateTime &darrera, const QDateTime &ara);

// The lines of `usuari` still flagged "S" whose day and time lie after `des` and at or
// before `fins`, in time order. Throws fb::DbError.
QList<AvisPendent> avisosPendents(
    TDades &dades, int usuari, const QDateTime &des, const QDateTime &fins);

// Clears the flag of a line only while it is still set: false when another desktop had
// already answered it (or the line is gone), and then nothing is written. Throws fb::DbError.
bool marcarAvisFet(TDades &dades, int usuari, const QDate &dia, const QTime &hora);

} // namespace vz
