#pragma once
// The team's day on paper: A4 landscape, the slots down the left of every page and the users'
// columns across, as many to a page as stay readable; more columns go on to further pages.

#include "data/diari/DiaEquip.h"
#include "reports/Informes.h"
#include "reports/PageFile.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTime>

namespace vz {

struct TextosDiaEquip
{
    QString titol; // "Dia de l'equip", then the day
    QString comentari; // name of the comments' row
};

// Columns to a page (A4 landscape, 8-point notes): seven, each about 36 mm wide.
constexpr int kColumnesPerPagina = 7;

// `usuaris`: code and name, in the order of the columns; `hores`: the rows after the comments.
PageDoc paginesDiaEquip(const DiaEquip &dia, const QList<QPair<int, QString>> &usuaris,
    const QList<QTime> &hores, const TextosDiaEquip &textos);

// The team's day in the preview, to print or save as the other reports.
class TInfDiaEquip : public TInformes
{
    Q_OBJECT
public:
    TInfDiaEquip(const DiaEquip &dia, const QList<QPair<int, QString>> &usuaris,
        const QList<QTime> &hores, const TextosDiaEquip &textos, QWidget *parent = nullptr);
    ~TInfDiaEquip() override;
};

} // namespace vz
