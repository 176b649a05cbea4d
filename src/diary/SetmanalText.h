#pragma once
// The week of the weekly view and the text of one of its days. Kept inline so that the
// benchmarks measure the very code the frame runs.

#include "data/Dades.h"
#include "data/EsperaServidor.h"
#include "data/tables/PlainQuery.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

namespace vz {

// The Monday of the Monday-to-Sunday week that holds `dia`: a Sunday belongs to the week it
// ends. Dates are plain day counts, so weeks run on across month and year ends.
inline QDate iniciDeSetmana(const QDate &dia)
{
    const int w = dia.dayOfWeek() % 7 + 1; // 1 = Sunday, 2 = Monday ... 7 = Saturday
    return w == 1 ? dia.addDays(-6) : dia.addDays(2 - w);
}

// The heading of the day (its name, two blanks, the date), then one line per stored entry in
// time order: "hh:mm", a blank and the note. `q` is the week's query of the data module.
inline QString textDelDia(PlainQuery &q, const QStringList &nomsDies, int usuari, const QDate &dia)
{
    QString text = nomsDies.value(dia.dayOfWeek() % 7 + 1) + QStringLiteral("  ")
        + dia.toString(QStringLiteral("dd/MM/yyyy"));
    for (const auto &[hora, nota] : TDades::LiniesDelDia(q, usuari, dia)) {
        text += u'\n';
        text += hora.toString(QStringLiteral("hh:mm"));
        text += u' ';
        text += nota;
    }
    return text;
}

inline QString textDelDia(TDades &dades, int usuari, const QDate &dia)
{
    return textDelDia(*dades.sqSetmana, dades.NomsDies, usuari, dia);
}

// The seven days from `inici` on, read in one call that never holds the window on a server
// that does not answer: `espera` as for executarAmbEspera. Throws fb::DbError.
inline QStringList textosSetmana(TDades &dades, int usuari, const QDate &inici, Espera espera)
{
    PlainQuery *q = dades.sqSetmana.get(); // kept by the data module while a call holds it
    return ambEspera<QStringList>(
        dades.ConAgenda(),
        [q, noms = dades.NomsDies, usuari, inici] {
            QStringList textos;
            for (int n = 0; n < 7; ++n)
                textos << textDelDia(*q, noms, usuari, inici.addDays(n));
            return textos;
        },
        espera);
}

} // namespace vz
