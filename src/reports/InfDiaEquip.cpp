/*
 * Lays out the team's day as pages of drawing operations measured in tenths of a millimetre.
 * paginesDiaEquip produces the PageDoc. TInfDiaEquip registers a generator for it under the report
 * name DiaEquip with AuxReport, runs crear, and removes the entry when it is destroyed.
 */
#include "reports/InfDiaEquip.h"

#include "core/ColorsVistes.h"
#include "reports/AuxReport.h"

namespace vz {

namespace {

// Tenths of a millimetre.
constexpr int kAmple = 2970;
constexpr int kAlt = 2100;
constexpr int kMarge = 100;
constexpr int kHora = 140; // the slots' column
constexpr int kCapcalera = 160; // title and names
constexpr int kFila = 70;

DrawOp text(int x, int y, int w, int h, const QString &s, int size, int flags = 0,
    const QColor &colour = Qt::black)
{
    DrawOp op;
    op.kind = DrawOp::Text;
    op.x = x;
    op.y = y;
    op.w = w;
    op.h = h;
    op.size = size;
    op.flags = flags;
    op.colour = colour;
    op.text = s;
    return op;
}

DrawOp linia(int x, int y, int w, int h)
{
    DrawOp op;
    op.kind = DrawOp::Line;
    op.x = x;
    op.y = y;
    op.w = w;
    op.h = h;
    op.size = 2;
    op.colour = QColor(160, 160, 160);
    return op;
}

} // namespace

PageDoc paginesDiaEquip(const DiaEquip &dia, const QList<QPair<int, QString>> &usuaris,
    const QList<QTime> &hores, const TextosDiaEquip &textos)
{
    PageDoc doc;
    doc.width = kAmple;
    doc.height = kAlt;
    doc.title = textos.titol;
    // (2970 − 200 − 140) / 7 = 375 per column after integer division.
    const int ample = (kAmple - 2 * kMarge - kHora) / kColumnesPerPagina;
    const int files = int(hores.size()) + 1;
    // Rows that do not fit under one another go on to the next page, with the same columns.
    const int filesPerPagina = qMax(2, (kAlt - 2 * kMarge - kCapcalera) / kFila);
    // Rounds up, and there is always at least one column group, so with no users a page of slot
    // labels is still made. With 10 users and 30 slots: 2 groups × 2 row pages (rows 0–23 and
    // 24–30) = 4 pages, each group's rows before the next group.
    const int trams = qMax(1, int((usuaris.size() + kColumnesPerPagina - 1) / kColumnesPerPagina));
    for (int tram = 0; tram < trams; ++tram) {
        const auto columnes = usuaris.mid(tram * kColumnesPerPagina, kColumnesPerPagina);
        for (int primera = 0; primera < files; primera += filesPerPagina) {
            QList<DrawOp> page;
            page << text(kMarge, kMarge, kAmple - 2 * kMarge, 80, textos.titol, 120, Bold);
            const int yNoms = kMarge + 90;
            for (int c = 0; c < columnes.size(); ++c)
                page << text(kMarge + kHora + c * ample, yNoms, ample, 60, columnes[c].second, 90,
                    Bold | AlignCentre);
            int y = kMarge + kCapcalera;
            page << linia(kMarge, y, kHora + int(columnes.size()) * ample, 0);
            for (int f = primera; f < qMin(files, primera + filesPerPagina); ++f) {
                // Row 0 holds the comments and has no slot, so hores is indexed one behind the
                // row.
                const QTime hora = f == 0 ? QTime() : hores[f - 1];
                page << text(kMarge, y + 5, kHora, kFila - 10,
                    f == 0 ? textos.comentari : hora.toString(QStringLiteral("hh:mm")), 80, Bold);
                for (int c = 0; c < columnes.size(); ++c) {
                    const int codi = columnes[c].first;
                    QString s;
                    QColor colour = Qt::black;
                    bool avis = false;
                    if (f == 0) {
                        const ComentarisEquip com = dia.comentaris.value(codi);
                        s = com.com2.isEmpty() ? com.com1
                                               : com.com1 + QStringLiteral(" / ") + com.com2;
                        avis = com.avis1 || com.avis2;
                    } else {
                        // A user or slot missing from the maps yields a default-constructed value.
                        const LiniaEquip l = dia.linies.value(codi).value(hora);
                        s = l.nota;
                        if (l.color)
                            colour = colorIni(quint32(l.color));
                        avis = l.avis;
                    }
                    // The alarm mark goes only on cells that have text.
                    if (avis && !s.isEmpty())
                        s = QStringLiteral("(!) ") + s;
                    page << text(kMarge + kHora + c * ample + 10, y + 5, ample - 20, kFila - 10, s,
                        80, 0, colour);
                }
                y += kFila;
                page << linia(kMarge, y, kHora + int(columnes.size()) * ample, 0);
            }
            doc.pages << page;
        }
    }
    return doc;
}

namespace {

const QString kNom = QStringLiteral("DiaEquip");

} // namespace

TInfDiaEquip::TInfDiaEquip(const DiaEquip &dia, const QList<QPair<int, QString>> &usuaris,
    const QList<QTime> &hores, const TextosDiaEquip &textos, QWidget *parent)
    : TInformes(parent)
{
    setObjectName(QStringLiteral("frInfDiaEquip"));
    setWindowTitle(textos.titol);
    NomInforme = kNom;
    if (TAuxReport *aux = AuxReport())
        aux->Generats[kNom] = [=] { return paginesDiaEquip(dia, usuaris, hores, textos); };
    crear();
}

TInfDiaEquip::~TInfDiaEquip()
{
    // Leaves AuxReport with no generator that belongs to a window already destroyed.
    if (TAuxReport *aux = AuxReport())
        aux->Generats.erase(kNom);
}

} // namespace vz
