#pragma once
// One day of several users' diaries side by side: what the team's day shows and prints.

#include "data/EsperaServidor.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QTime>

namespace vz {

class TDades;

struct LiniaEquip
{
    QString nota;
    int color = 0;
    bool avis = false;
};

struct ComentarisEquip
{
    QString com1;
    QString com2;
    bool avis1 = false;
    bool avis2 = false;
};

struct DiaEquip
{
    QDate dia;
    QHash<int, QMap<QTime, LiniaEquip>> linies; // by user, then slot; stored rows only
    QHash<int, ComentarisEquip> comentaris; // by user; days without a row are absent
};

// The lines and comments of `dia` of those of `usuaris` whose level lies from `nivellDe` to
// `nivellFins` (the visible-users rule: nobody else's diary is read, whatever the list asks).
// Two statements in one read-only transaction, through the wait on the server. Throws
// fb::DbError.
DiaEquip llegirDiaEquip(TDades &dades, const QList<int> &usuaris, const QDate &dia, int nivellDe,
    int nivellFins, Espera espera = Espera::AmbCaixa);

} // namespace vz
