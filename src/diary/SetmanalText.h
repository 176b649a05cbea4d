#pragma once
// The week of the weekly view and the text of one of its days. Kept inline so that the
// benchmarks measure the very code the frame runs.

#include "data/Dades.h"
#include "data/PlainQuery.h"

#include <QDate>
#include <QString>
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
// time order: "hh:mm", a blank and the note.
inline QString textDelDia(TDades &dades, int usuari, const QDate &dia)
{
    QString text = dades.NomsDies.value(dia.dayOfWeek() % 7 + 1) + QStringLiteral("  ")
        + dia.toString(QStringLiteral("dd/MM/yyyy"));
    PlainQuery &q = *dades.sqSetmana;
    q.setParam(QStringLiteral("Usuari"), usuari);
    q.setParam(QStringLiteral("Dia"), dia);
    q.open();
    const int hora = q.fieldIndex(QStringLiteral("Hora"));
    const int nota = q.fieldIndex(QStringLiteral("Nota"));
    while (q.next()) {
        text += u'\n';
        text += q.value(hora).toTime().toString(QStringLiteral("hh:mm"));
        text += u' ';
        text += q.value(nota).toString();
    }
    q.close();
    return text;
}

} // namespace vz
