/*
 * Finds where a search text occurs in a result, ignoring letter case and accents, holds the
 * results as a four-column table, and paints a cell with the found parts marked. The window
 * empties the model with buidar and appends each batch with afegir as results arrive. The delegate
 * gets the search text through setCerca and works the matches out again for every cell it paints.
 */
#include "search/ModelCerca.h"

#include <QApplication>
#include <QPainter>

namespace vz {

namespace {

// One character for one: the base letter of an accented one, in its caseless form. The
// database's collation keeps Ñ apart from N, and so does this.
QChar plegat(QChar c)
{
    // Only one level of canonical decomposition is taken: 'É' decomposes to 'E' plus an accent, so
    // 'E' is kept and then folded to 'e'; the result is always one QChar.
    if (c.decompositionTag() == QChar::Canonical && c != u'\u00D1' && c != u'\u00F1')
        c = c.decomposition().at(0);
    return c.toCaseFolded();
}

QString plegar(const QString &text)
{
    // Same length as the input, character for character, so an offset found in the folded text is
    // the same offset in the original, which the painting relies on.
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = plegat(text[i]);
    return out;
}

} // namespace

QList<std::pair<int, int>> coincidencies(const QString &text, const QString &cerca)
{
    QList<std::pair<int, int>> out;
    // An empty needle is found at every position with length zero, so the loop below would never
    // advance.
    if (cerca.isEmpty())
        return out;
    const QString pla = plegar(text);
    const QString buscat = plegar(cerca);
    // Each search starts after the end of the previous match, so matches never overlap: "aa" in
    // "aaa" gives (0,2) only.
    for (qsizetype at = pla.indexOf(buscat); at >= 0; at = pla.indexOf(buscat, at + buscat.size()))
        out.append({ int(at), int(buscat.size()) });
    return out;
}

ModelCerca::ModelCerca(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void ModelCerca::buidar()
{
    beginResetModel();
    m_files.clear();
    endResetModel();
}

void ModelCerca::afegir(const QList<ResultatCerca> &lot)
{
    if (lot.isEmpty())
        return;
    // Appending 2 results to 3 rows announces rows 3 to 4; an empty batch returned above because
    // it would give a last row before the first.
    beginInsertRows({}, int(m_files.size()), int(m_files.size() + lot.size() - 1));
    m_files.append(lot);
    endInsertRows();
}

int ModelCerca::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

int ModelCerca::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columnes;
}

QVariant ModelCerca::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_files.size())
        return {};
    const ResultatCerca &r = m_files.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case Dia:
            return r.dia.toString(QStringLiteral("dd/MM/yyyy"));
        case Hora:
            // Rows that are not notes show the text set by setTextComentari instead of a time, in
            // italics.
            return r.camp == ResultatCerca::Nota ? r.hora.toString(QStringLiteral("hh:mm"))
                                                 : m_comentari;
        case Usuari:
            return r.nom;
        case Text:
            return r.text;
        }
    }
    if (role == Qt::FontRole && index.column() == Hora && r.camp != ResultatCerca::Nota) {
        QFont font = QApplication::font();
        font.setItalic(true);
        return font;
    }
    return {};
}

QVariant ModelCerca::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_titols.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void MarcaCerca::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The style draws background, selection and focus with the text cleared; the text is then
    // drawn over it in pieces.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget)
                           .adjusted(2, 0, -2, 0);
    const bool triat = opt.state & QStyle::State_Selected;
    const QColor normal = opt.palette.color(triat ? QPalette::HighlightedText : QPalette::Text);
    QFont negreta = opt.font;
    negreta.setBold(true);
    painter->save();
    painter->setClipRect(area);
    int x = area.left();
    int fet = 0;
    // Draws text[de, fins) at x and moves x on by its width; found pieces are bold with a black
    // pen on a yellow fill, so they read the same on a selected row.
    const auto tros = [&](int de, int fins, bool marcat) {
        if (fins <= de)
            return;
        const QString part = text.mid(de, fins - de);
        const QFontMetrics fm(marcat ? negreta : opt.font);
        const int amplada = fm.horizontalAdvance(part);
        painter->setFont(marcat ? negreta : opt.font);
        if (marcat) {
            painter->fillRect(
                QRect(x, area.top() + 2, amplada, area.height() - 4), QColor(255, 226, 120));
            painter->setPen(Qt::black);
        } else {
            painter->setPen(normal);
        }
        painter->drawText(QRect(x, area.top(), amplada + 1, area.height()),
            Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, part);
        x += amplada;
    };
    // "Bona nit" searched for "nit" gives (5,3): "Bona " is drawn plain, "nit" marked, fet becomes
    // 8, and the last call draws nothing.
    for (const auto &[de, llarg] : coincidencies(text, m_cerca)) {
        tros(fet, de, false);
        tros(de, de + llarg, true);
        fet = de + llarg;
    }
    tros(fet, int(text.size()), false);
    painter->restore();
}

} // namespace vz
