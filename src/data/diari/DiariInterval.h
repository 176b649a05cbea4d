#pragma once
// One user's diary over a range of days, read whole: the lines with a note and the days'
// comments, for exporting.

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

namespace vz {

class TDades;

struct LiniaDiari
{
    QDate dia;
    QTime hora;
    QString nota;
    bool avis = false;
};

struct ComentariDia
{
    QDate dia;
    QString com1;
    QString com2;
};

struct DiariInterval
{
    QList<LiniaDiari> linies; // by day and time; lines without a note left out
    QList<ComentariDia> comentaris; // by day; days without any comment text left out
};

// Both ends included. Throws fb::DbError.
DiariInterval llegirDiariInterval(TDades &dades, int usuari, const QDate &de, const QDate &fins);

} // namespace vz
