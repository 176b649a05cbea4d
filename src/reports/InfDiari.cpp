/*
 * Fills the daily and weekly report windows. Each constructor reads its texts, pushes header
 * strings and a month calendar into AuxReport's named text cells for its report, then calls crear
 * to run it. The user, the day and the week's start come from the global variables, which must be
 * set before the window is built.
 */
#include "reports/InfDiari.h"

#include "core/Idioma.h"
#include "data/Dades.h"
#include "data/tables/LocalTable.h"
#include "reports/AuxReport.h"

namespace vz {

QString UsuariInfDiari;
QDate DiaInfDiari;
QString UsuariInfSet;
QDate IniciInfSet;

QStringList cellesCalendari(int mes, int any)
{
    const QDate primer(any, mes, 1);
    // dayOfWeek is 1 for Monday, so this backs up to the Monday on or before the first. A 31-day
    // month starting on a Sunday puts day 1 in cell 6 and day 31 in cell 36, which is why 37 cells
    // are enough.
    const QDate inici = primer.addDays(-(primer.dayOfWeek() - 1));
    QStringList cells;
    for (int k = 0; k < 37; ++k) {
        const QDate g = inici.addDays(k);
        // Days of the neighbouring months stay blank.
        cells << (g.month() == mes && g.year() == any ? QString::number(g.day()) : QString());
    }
    return cells;
}

namespace {

// The day's comments as the day book holds them, one a line.
QString comentarisDelDia()
{
    QStringList out;
    const LocalTable *t = Dades() ? Dades()->csComentaris.get() : nullptr;
    // Only the first row is read; with no data or an empty table the result is an empty string.
    if (t && t->rowCount() > 0)
        for (const char *camp : { "Com1", "Com2" }) {
            const QString text = t->value(0, QLatin1String(camp)).toString().trimmed();
            if (!text.isEmpty())
                out << text;
        }
    return out.join(u'\n');
}

// Dates as the rows print them, whatever the system's language.
QString dataCurta(const QDate &dia)
{
    return dia.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

void TInformeCalendari::CarregarTextos(const QString &seccio)
{
    NomsMesos = llegirTextos(QStringLiteral("Dades"), clausNumerades(QStringLiteral("M"), 1, 12));
    // D7 comes first so that index 0 is Sunday, matching dayOfWeek() % 7.
    NomsDies = llegirTextos(QStringLiteral("Dades"),
        { QStringLiteral("D7"), QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3"),
            QStringLiteral("D4"), QStringLiteral("D5"), QStringLiteral("D6") });
    TextosInforme = llegirTextos(seccio, clausNumerades(QStringLiteral("Text"), 0, 5));
    setWindowTitle(TextosInforme.value(5));
}

void TInformeCalendari::OmplirCalendari(int mes, int any)
{
    const QStringList cells = cellesCalendari(mes, any);
    // Daily cells run Text11..Text47 and weekly cells Text12..Text48, following m_primeraCella.
    for (int k = 0; k < cells.size(); ++k)
        AuxReport()->PosarTextos(
            NomInforme, { QStringLiteral("Text%1").arg(m_primeraCella + k) }, { cells[k] });
}

TInfDiari::TInfDiari(QWidget *parent)
    : TInformeCalendari(parent)
{
    setObjectName(QStringLiteral("frInfDiari"));
    CarregarTextos(QStringLiteral("InfDiari"));
    NomInforme = QStringLiteral("Diari");
    m_primeraCella = 11;
    const QDate dia = DiaInfDiari;
    const int d = dia.day(), m = dia.month(), y = dia.year();
    // Sunday (7) gives 0 and Monday gives 1, indexing NomsDies.
    const int w = dia.dayOfWeek() % 7; // Sunday first
    if (AuxReport()) {
        // The heading reads day name, number, Text0, month, Text1, year; value() gives empty
        // strings for texts that are missing.
        AuxReport()->PosarTextos(NomInforme,
            { QStringLiteral("Text52"), QStringLiteral("Text53"), QStringLiteral("Text3"),
                QStringLiteral("Text51"), QStringLiteral("Text1"), QStringLiteral("Text2"),
                QStringLiteral("Comentari") },
            { NomsDies.value(w) + u' ' + QString::number(d) + TextosInforme.value(0)
                    + NomsMesos.value(m - 1) + TextosInforme.value(1) + QString::number(y),
                UsuariInfDiari, NomsMesos.value(m - 1) + QStringLiteral("   ") + QString::number(y),
                TextosInforme.value(2), TextosInforme.value(3), TextosInforme.value(4),
                comentarisDelDia() });
        OmplirCalendari(m, y);
    }
    crear();
}

TinfSetmanal::TinfSetmanal(QWidget *parent)
    : TInformeCalendari(parent)
{
    setObjectName(QStringLiteral("frInfSetmanal"));
    CarregarTextos(QStringLiteral("InfSet"));
    NomInforme = QStringLiteral("Setmanal");
    m_primeraCella = 12;
    const QDate s = IniciInfSet;
    if (AuxReport()) {
        AuxReport()->PosarTextos(NomInforme,
            { QStringLiteral("Text52"), QStringLiteral("Text53"), QStringLiteral("Text4"),
                QStringLiteral("Text51"), QStringLiteral("Text2"), QStringLiteral("Text3") },
            { TextosInforme.value(0) + dataCurta(s) + TextosInforme.value(1)
                    + dataCurta(s.addDays(6)),
                UsuariInfSet,
                NomsMesos.value(s.month() - 1) + QStringLiteral("   ") + QString::number(s.year()),
                TextosInforme.value(2), TextosInforme.value(3), TextosInforme.value(4) });
        OmplirCalendari(s.month(), s.year());
    }
    crear();
}

} // namespace vz
