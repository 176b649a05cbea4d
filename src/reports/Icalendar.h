#pragma once
// A diary range as an iCalendar file: one event per note from its slot to the next slot, each
// day's comments as an all-day event, an alarm at the time of each flagged line.
//
// Times are written floating (local time without a zone): the diary stores wall-clock times
// with no zone of their own, and desktops sharing one database may run in different system
// zones; a floating time shows at the hour the diary says wherever the file is opened.

#include "data/diari/DiariInterval.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

namespace vz {

struct CalendariIcs
{
    int usuari = 0;
    QString nomUsuari;
    DiariInterval diari;
    QList<QTime> hores; // the configured slots, in order
    QDateTime marcaTemps; // when the file is made (DTSTAMP)
};

// The whole file, UTF-8, CR LF line ends, folded at 75 octets.
QByteArray escriureIcs(const CalendariIcs &calendari);

// The pieces, reachable for the tests.
QString escaparTextIcs(const QString &text);
QByteArray plegarLiniaIcs(const QByteArray &linia); // with its own CR LF
// The end of a line's event: the next slot after `hora`; after the last slot, one more step
// of the schedule's last period (30 minutes when it has fewer than two slots). The times are
// floating (the wall clock of the day): the result is held in UTC, where no clock change
// leaves a gap, and only its date and time mean anything.
QDateTime fiEsdevenimentIcs(const QDate &dia, const QTime &hora, const QList<QTime> &hores);
// The arrows the daily view puts in a line that continues the one above ("<<" and blanks).
bool continuacioIcs(const QString &nota);
// The events a range makes: notes, not counting the lines of arrows.
int citesIcs(const DiariInterval &diari);
// Stable across exports: the same user, day and slot give the same UID.
QString uidIcs(int usuari, const QDate &dia, const QTime &hora);
QString uidComentariIcs(int usuari, const QDate &dia);

} // namespace vz
