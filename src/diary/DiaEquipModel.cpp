/*
 * Serves the team's day to a table view, one column per user and a row per time. Row 0 always
 * holds the day comments, and rows 1 onwards hold the times that files() builds. omplir() either
 * resets the whole model or, when the columns and times are unchanged, only repaints the cells.
 * Notes typed but not yet stored sit in m_noDesats and show in place of the stored text. setData()
 * never changes a cell itself: it only emits notaEscrita, and the cell changes later through
 * setNoDesats() or setLinia().
 */
#include "diary/DiaEquipModel.h"

#include "core/ColorsVistes.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace vz {

namespace {

const QColor kNoDesat(0xC0, 0, 0); // as the day book marks a line not saved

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

// Schedule slots come first, skipping invalid and repeated times. Then any stored line time not
// already present is added, and the list is sorted. For example, slots 09:00 and 10:00 plus a
// stored line at 09:30 give rows 09:00, 09:30, 10:00.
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

bool TModelDiaEquip::omplir(
    const QList<UsuariEquip> &usuaris, const QList<QTime> &franges, const DiaEquip &dia)
{
    QList<QTime> hores = files(franges, dia);
    // Another day of the same team and rows: the cells change, the headers and their layout
    // stay as they are (a reset would lay out and paint every header again).
    if (usuaris.size() == m_usuaris.size() && hores == m_hores
        && std::equal(usuaris.cbegin(), usuaris.cend(), m_usuaris.cbegin(),
            [](const UsuariEquip &a, const UsuariEquip &b) {
                return a.codi == b.codi && a.nom == b.nom;
            })) {
        m_dia = dia;
        // With no users or no rows there is no valid range to signal.
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return false;
    }
    beginResetModel();
    m_usuaris = usuaris;
    m_dia = dia;
    m_hores = std::move(hores);
    endResetModel();
    return true;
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
    // Row 0 and rows past the end give a null time; row 1 gives the first time in m_hores.
    return row >= 1 && row <= m_hores.size() ? m_hores[row - 1] : QTime();
}

int TModelDiaEquip::filaDe(const QTime &hora) const
{
    const int i = int(m_hores.indexOf(hora));
    // The inverse of hora(): time 09:30 at index 1 gives row 2, and an unknown time gives -1.
    return i < 0 ? -1 : i + 1;
}

QString TModelDiaEquip::text(int row, int column) const
{
    const int codi = usuari(column);
    if (row == 0) {
        const ComentarisEquip c = m_dia.comentaris.value(codi);
        // A blank second comment gives the first alone and a blank first gives the second. Two
        // comments give "com1 / com2".
        if (c.com2.trimmed().isEmpty())
            return c.com1;
        return c.com1.trimmed().isEmpty() ? c.com2 : c.com1 + QStringLiteral(" / ") + c.com2;
    }
    // A pending unsaved note hides whatever the database returned for that line.
    if (const auto it = m_noDesats.constFind({ codi, hora(row) }); it != m_noDesats.cend())
        return *it;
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
    // One extra row for the comments above the times.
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
    case Qt::EditRole:
        return text(row, col);
    case Qt::ToolTipRole:
        return noDesat(row, col) ? text(row, col) + u'\n' + m_textNoDesat : text(row, col);
    case Qt::DecorationRole:
        return avis(row, col) ? QVariant(m_avis) : QVariant();
    case Qt::ForegroundRole: {
        if (noDesat(row, col))
            return kNoDesat;
        const int c = color(row, col);
        // Colour 0 means none, so the view keeps its default foreground.
        return c ? QVariant(colorIni(quint32(c))) : QVariant();
    }
    case Qt::BackgroundRole:
        return row == 0 && m_colorComentaris.isValid() ? QVariant(m_colorComentaris) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags TModelDiaEquip::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The comments' row joins two texts: they are written in the day book.
    if (index.isValid() && index.row() > 0 && editable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TModelDiaEquip::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Checking flags() rejects the comments row and the columns of read-only users.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString nota = value.toString();
    // An edit that leaves the text unchanged is accepted but emits nothing.
    if (nota != text(index.row(), index.column()))
        emit notaEscrita(usuari(index.column()), hora(index.row()), nota);
    return true;
}

void TModelDiaEquip::setEditables(const QSet<int> &usuaris)
{
    m_editables = usuaris;
}

void TModelDiaEquip::setNoDesats(const NoDesats &noDesats)
{
    // An identical map is ignored, so the cells are not repainted for nothing.
    if (noDesats == m_noDesats)
        return;
    m_noDesats = noDesats;
    // Starting at row 1 is enough, because noDesat() never marks the comments row.
    if (rowCount() > 1 && columnCount() > 0)
        emit dataChanged(index(1, 0), index(rowCount() - 1, columnCount() - 1));
}

bool TModelDiaEquip::noDesat(int row, int column) const
{
    return row > 0 && m_noDesats.contains({ usuari(column), hora(row) });
}

LiniaEquip TModelDiaEquip::linia(int usuari, const QTime &hora) const
{
    return m_dia.linies.value(usuari).value(hora);
}

void TModelDiaEquip::setLinia(int usuari, const QTime &hora, const LiniaEquip &linia)
{
    // The line is kept even at a time with no row, but only a visible cell gets repainted.
    m_dia.linies[usuari].insert(hora, linia);
    const int row = filaDe(hora);
    const int column = columnaDe(usuari);
    if (row >= 0 && column >= 0)
        emit dataChanged(index(row, column), index(row, column));
}

QVariant TModelDiaEquip::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A read-only column's header tip is returned before the DisplayRole check.
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && !editable(section))
        return m_textNomesLectura;
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_usuaris.value(section).nom;
    return section == 0 ? m_textComentari : hora(section).toString(QStringLiteral("hh:mm"));
}

} // namespace vz
