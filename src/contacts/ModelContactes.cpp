/*
 * A pass-through view model over the contacts dataset, plus two delegates for a grid. The model
 * leaves rows and columns as they are. It makes the group-name column editable and sends edits
 * there to the group-code column. It shows titles from m_titols and leaves row headers blank, and
 * it emits valorEscrit after each accepted write. GroupDelegate edits the group column with a
 * drop-down of groups carrying their codes. TextDelegate limits line editors to the column's field
 * length and withholds text with a character that cannot be stored, emitting textRefusat instead
 * of writing it.
 */
#include "contacts/ModelContactes.h"

#include "contacts/ColumnesContactes.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/tables/CachedDataset.h"
#include "widgets/LlargadaMaxima.h"

#include <QComboBox>
#include <QLineEdit>

namespace vz {

ContactsModel::ContactsModel(CachedDataset &contactes, QObject *parent)
    : QIdentityProxyModel(parent)
    , m_contactes(contactes)
{
    // Proxy rows and columns equal the dataset's, so row numbers pass unchanged in both
    // directions.
    setSourceModel(&contactes);
}

int ContactsModel::columnaGrup() const
{
    // Returns -1 when the dataset has no NGrup field; no valid index matches -1, so no extra
    // column becomes editable.
    return m_contactes.fieldIndex(QStringLiteral("NGrup"));
}

int ContactsModel::columnaCodiGrup() const
{
    return m_contactes.fieldIndex(QStringLiteral("Grup"));
}

int ContactsModel::llargada(int column) const
{
    // A column outside the dataset, -1 included, gives 0.
    return column >= 0 && column < m_contactes.fieldCount() ? m_contactes.fieldLength(column) : 0;
}

Qt::ItemFlags ContactsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QIdentityProxyModel::flags(index);
    if (index.isValid() && index.column() == columnaGrup())
        f |= Qt::ItemIsEditable;
    return f;
}

bool ContactsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only edit-role writes are accepted; any other role is refused.
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    bool ok = false;
    if (index.column() == columnaGrup()) {
        // The drop-down hands over the chosen group's code.
        ok = sourceModel()->setData(
            sourceModel()->index(index.row(), columnaCodiGrup()), value, role);
    } else {
        ok = QIdentityProxyModel::setData(index, value, role);
    }
    // The row is the same in proxy and dataset, so listeners can use it on either.
    if (ok)
        emit valorEscrit(index.row());
    return ok;
}

void ContactsModel::revert()
{
    // While m_senseRevertir is set, a revert request from a view is ignored and never reaches the
    // dataset.
    if (!m_senseRevertir)
        QIdentityProxyModel::revert();
}

QVariant ContactsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_contactes.fieldCount()) {
        // Titles are looked up by field name; a field without one keeps the dataset's own header.
        const auto it = m_titols.constFind(m_contactes.fieldName(section));
        if (it != m_titols.constEnd())
            return it.value();
    }
    // The row headers are a narrow strip that marks the current row, as in the old grid;
    // numbers from 10 on would not fit and read as 1.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return {};
    return QIdentityProxyModel::headerData(section, orientation, role);
}

GroupDelegate::GroupDelegate(CachedDataset &grups, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_grups(grups)
{ }

QWidget *GroupDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("GrupEditor"));
    combo->setMaxVisibleItems(10);
    // A closed groups dataset gives an empty drop-down, and setModelData then writes nothing.
    if (m_grups.isOpen()) {
        for (int r = 0; r < m_grups.rowCount(); ++r)
            combo->addItem(m_grups.value(r, QStringLiteral("Grup")).toString(),
                m_grups.value(r, QStringLiteral("Codi")));
    }
    return combo;
}

void GroupDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    const auto *model = static_cast<const ContactsModel *>(index.model());
    // The code is read from the Grup column of the same row. A null code, or one not in the list,
    // leaves nothing selected.
    const QVariant codi = model->index(index.row(), model->columnaCodiGrup()).data(Qt::EditRole);
    combo->setCurrentIndex(codi.isNull() ? -1 : combo->findData(codi));
}

void GroupDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    // The chosen code goes to the NGrup index, and setData redirects it to Grup; with nothing
    // selected no write is made.
    if (combo->currentIndex() >= 0)
        model->setData(index, combo->currentData(), Qt::EditRole);
}

QWidget *TextDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    const auto *model = qobject_cast<const ContactsModel *>(index.model());
    // The limit applies only when the editor is a line edit and the model is a ContactsModel.
    if (auto *line = qobject_cast<QLineEdit *>(editor); line && model) {
        limitarLlargada(line, model->llargada(index.column()),
            llegirTextos(QStringLiteral("Contactes"), { QStringLiteral("Text42") }).value(0));
    }
    return editor;
}

void TextDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        const qsizetype at = caracterNoDesable(line->text());
        if (at >= 0) {
            // The text is not written; the receiver of textRefusat gets the cell, the text and the
            // offending position.
            emit textRefusat(index, line->text(), at);
            return;
        }
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

} // namespace vz

namespace vz {

void avisCaracterNoDesable(const QString &text, qsizetype at)
{
    // A surrogate pair is one character to the reader.
    const qsizetype n = text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
    MissatgeError(llegirTextos(QStringLiteral("Contactes"), { QStringLiteral("Text21") })
                      .value(0)
                      .arg(text.mid(at, n)));
}

} // namespace vz
