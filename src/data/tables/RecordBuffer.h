#pragma once
// Rows held in memory as a table model, changed through a record buffer: one row at a time is
// being edited; editing another row, appending or removing posts it first, and cancel puts
// back what the row held (a new row goes away). The tables built on it (CachedDataset,
// LocalTable) say what their fields are, how a field holds a value and what a post does
// beyond the buffer (a change log, a place by the index).

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

namespace vz {

class RecordBuffer : public QAbstractTableModel
{
    Q_OBJECT

public:
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    int fieldIndex(const QString &name) const; // exact name first, then any letter case; -1
    virtual QVariant value(int row, int field) const;
    QVariant value(int row, const QString &field) const;
    // A QDate/QTime pattern ("dd/MM/yyyy", "hh:mm") for Qt::DisplayRole.
    void setDisplayFormat(const QString &field, const QString &format);
    bool isOpen() const { return m_open; }

    // Values are held as the field holds them (converted, text cut to its width).
    int append(); // a new row at the end, onNewRow run (a hook that throws drops it); its row
    void edit(int row);
    void setValue(int row, int field, const QVariant &value); // edits the row if needed
    void setValue(int row, const QString &field, const QVariant &value);
    // Runs beforePost (which may change values or throw to refuse), then what the table does
    // with a posted row. The row's place afterwards; -1 when nothing was being edited.
    int post();
    void cancel(); // drops the edit in progress (a new row disappears)
    void remove(int row);
    bool isEditing() const { return m_editRow >= 0; }
    int editRow() const { return m_editRow; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool submit() override; // posts, as a view does on leaving a row
    void revert() override; // cancels

signals:
    // The edit in progress was posted or cancelled: a change held back while it lasted may
    // be taken now.
    void editFinished();

protected:
    struct Row
    {
        quint64 id = 0;
        QVariantList values;
        QVariantList original; // where the table has a store: the row as the store holds it
    };

    explicit RecordBuffer(QObject *parent = nullptr)
        : QAbstractTableModel(parent)
    { }

    // What the table adds to the buffer.
    virtual void checkOpen() const = 0; // throws std::logic_error
    virtual void checkEditable() const { checkOpen(); }
    // `value` as field `field` holds it; throws when it cannot.
    virtual QVariant heldValue(int field, const QVariant &value) const = 0;
    virtual QVariantList newRowValues() const = 0;
    virtual bool isEditableField(int) const { return true; }
    virtual void prepareAppend() { }
    virtual void runOnNewRow(int row) = 0;
    virtual void runBeforePost(int row) = 0;
    // The edit of `row` is over (the buffer is free again); `before`: the values before it,
    // empty for a new row. The row's place afterwards.
    virtual int posted(int row, bool inserted, const QVariantList &before);
    virtual void removing(int) { } // the row goes next
    virtual void valueSet(int row, int field); // tells the views

    void checkRow(int row) const;
    void checkField(int field) const;
    int rowOfId(quint64 id) const;
    void emitRowChanged(int row);

    QList<Row> m_rows;
    quint64 m_nextId = 1;
    bool m_open = false;
    int m_editRow = -1;
    bool m_inserting = false;
    QVariantList m_before; // the row as it was before the edit in progress
    QHash<QString, QString> m_formats;
};

} // namespace vz
