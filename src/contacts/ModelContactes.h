#pragma once
// What a grid of the contacts window shows of its dataset: the language file's column titles,
// and for sdCont the group name column, made editable through a drop-down of the groups that
// stores the group's code.

#include <QHash>
#include <QIdentityProxyModel>
#include <QStringList>
#include <QStyledItemDelegate>

namespace vz {

class CachedDataset;

class ContactsModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    ContactsModel(CachedDataset &contactes, QObject *parent = nullptr);

    // Column titles by field name; a field without one shows its name.
    void setTitols(const QHash<QString, QString> &titols) { m_titols = titols; }
    int columnaGrup() const; // NGrup
    int columnaCodiGrup() const; // Grup
    int llargada(int column) const; // characters the column holds, 0 when not text

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A view submits on every change of row; the window decides instead whether the row it
    // leaves is posted or, new and untouched, dropped.
    bool submit() override { return true; }
    // A view reverts its model on Escape in a cell; for the contacts that would drop the whole
    // row, the cells typed before included. Only the cell's typing goes then: the window
    // drops a new row on an Escape of its own.
    void setSenseRevertir(bool senseRevertir) { m_senseRevertir = senseRevertir; }
    void revert() override;

signals:
    void valorEscrit(int row);

private:
    CachedDataset &m_contactes;
    QHash<QString, QString> m_titols;
    bool m_senseRevertir = false;
};

// The group names of `grups` in a drop-down; the chosen group's code goes to the model.
class GroupDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    GroupDelegate(CachedDataset &grups, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    CachedDataset &m_grups;
};

// A typed text goes to the dataset only when the database can hold every character of it;
// otherwise the text and where its first such character is are handed on, stored nowhere.
class TextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Takes at most the column's characters, and says so.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void textRefusat(const QModelIndex &index, const QString &text, qsizetype at) const;
};

// The warning for a text with a character the database cannot hold, naming it.
void avisCaracterNoDesable(const QString &text, qsizetype at);

} // namespace vz
