#include "diary/DiaEquipModel.h"

#include "core/ColorsVistes.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace vz {

namespace {

// The alarm mark of a cell: a small bell-coloured triangle, as the calendar marks its days.
QIcon iconaAvis()
{
    QPixmap pix(12, 12);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(208, 48, 0));
    const QPointF punts[] = { { 1, 11 }, { 11, 11 }, { 6, 1 } };
    p.drawPolygon(punts, 3);
    return QIcon(pix);
}

} // namespace

TModelDiaEquip::TModelDiaEquip(QObject *parent)
    : QAbstractTableModel(parent)
    , m_avis(iconaAvis())
{ }

QList<QTime> TModelDiaEquip::files(const QList<QTime> &franges, const DiaEquip &dia)
{
    QList<QTime> hores;
    for (const QTime &h : franges) {
        if (h.isValid() && !hores.contains(h))
            hores << h;
    }
    for (const auto &linies : dia.linies) {
        for (auto it = linies.cbegin(); it != linies.cend(); ++it) {
            if (!hores.contains(it.key()))
                hores << it.key();
        }
    }
    std::sort(hores.begin(), hores.end());
    return hores;
}

void TModelDiaEquip::omplir(
    const QList<UsuariEquip> &usuaris, const QList<QTime> &franges, const DiaEquip &dia)
{
    beginResetModel();
    m_usuaris = usuaris;
    m_dia = dia;
    m_hores = files(franges, dia);
    endResetModel();
}

int TModelDiaEquip::columnaDe(int usuari) const
{
    for (int c = 0; c < m_usuaris.size(); ++c) {
        if (m_usuaris[c].codi == usuari)
            return c;
    }
    return -1;
}

QTime TModelDiaEquip::hora(int row) const
{
    return row >= 1 && row <= m_hores.size() ? m_hores[row - 1] : QTime();
}

int TModelDiaEquip::filaDe(const QTime &hora) const
{
    const int i = int(m_hores.indexOf(hora));
    return i < 0 ? -1 : i + 1;
}

QString TModelDiaEquip::text(int row, int column) const
{
    const int codi = usuari(column);
    if (row == 0) {
        const ComentarisEquip c = m_dia.comentaris.value(codi);
        if (c.com2.trimmed().isEmpty())
            return c.com1;
        return c.com1.trimmed().isEmpty() ? c.com2 : c.com1 + QStringLiteral(" / ") + c.com2;
    }
    return m_dia.linies.value(codi).value(hora(row)).nota;
}

bool TModelDiaEquip::avis(int row, int column) const
{
    const int codi = usuari(column);
    if (row == 0) {
        const ComentarisEquip c = m_dia.comentaris.value(codi);
        return c.avis1 || c.avis2;
    }
    return m_dia.linies.value(codi).value(hora(row)).avis;
}

int TModelDiaEquip::color(int row, int column) const
{
    return row == 0 ? 0 : m_dia.linies.value(usuari(column)).value(hora(row)).color;
}

int TModelDiaEquip::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_hores.size()) + 1;
}

int TModelDiaEquip::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_usuaris.size());
}

QVariant TModelDiaEquip::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return text(row, col);
    case Qt::DecorationRole:
        return avis(row, col) ? QVariant(m_avis) : QVariant();
    case Qt::ForegroundRole: {
        const int c = color(row, col);
        return c ? QVariant(colorIni(quint32(c))) : QVariant();
    }
    case Qt::BackgroundRole:
        return row == 0 && m_colorComentaris.isValid() ? QVariant(m_colorComentaris) : QVariant();
    default:
        return {};
    }
}

QVariant TModelDiaEquip::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_usuaris.value(section).nom;
    return section == 0 ? m_textComentari : hora(section).toString(QStringLiteral("hh:mm"));
}

} // namespace vz
