#pragma once
// In-memory table with typed fields, saved to a file of its own (csDiari, csComentaris, csHores).
//
// File format (UTF-8 text, one record per line, LF line ends):
//   VUZEDA LOCAL TABLE
//   version 1
//   fields <n>                       then n lines: <name> TAB <type> TAB <max length>
//   rows <m>                         then m lines: the values, TAB-separated, in field order
//   end
// Types: text, int, bigint, double, bool (1/0), date (yyyy-MM-dd), time (HH:mm:ss.zzz),
// datetime (ISO with milliseconds, local time). A null value is \N; in text, backslash, tab,
// LF and CR are written \\, \t, \n and \r. A file is written to a temporary file beside it and
// renamed into place, so a crash never leaves half a file.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace vz {

struct LocalField
{
    QString name;
    QMetaType::Type type = QMetaType::QString;
    int maxLength = 0; // characters of a text field, 0 = no limit
};

// A file that cannot be read or written; the message names the file and the fault.
class LocalTableError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class LocalTable : public QAbstractTableModel
{
    Q_OBJECT

public:
    using Hook = std::function<void(LocalTable &table, int row)>;

    explicit LocalTable(const QList<LocalField> &fields, QObject *parent = nullptr);

    void setFileName(const QString &fileName) { m_fileName = fileName; }
    const QString &fileName() const { return m_fileName; }
    // Keeps the rows in this field's order: a row takes its place when it is posted.
    void setIndexField(const QString &field);
    void setDisplayFormat(const QString &field, const QString &format);

    // Reads the file, or starts empty when there is none. A damaged file or one of another
    // version throws LocalTableError and leaves the table closed and empty. No-op when open.
    void open();
    void createEmpty(); // open with no rows, whatever the file holds
    void close();       // drops the rows; it does not save
    bool isOpen() const { return m_open; }
    // Writes the posted rows (an edit in progress is not part of them). Throws LocalTableError.
    void save() const;
    void empty(); // removes every row

    const QList<LocalField> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString &field) const;
    int locate(const QString &field, const QVariant &value) const; // first row, or -1

    // Record buffer. Editing another row posts the one in progress first.
    int append(const QVariantList &values); // a new row with these values, posted; its row
    int append();                           // a new row at the end, not yet posted
    void edit(int row);
    void setValue(int row, int field, const QVariant &value); // edits the row if needed
    void setValue(int row, const QString &field, const QVariant &value);
    int post();    // runs beforePost (which may change values or throw); the row's new place
    void cancel(); // drops the edit in progress (a new row disappears)
    void remove(int row);
    // Values stored elsewhere, taken as they are (no edit, no beforePost): a row that is not
    // being edited is overwritten, a new row takes its place by the index. The edit in
    // progress, if any, stays as it is.
    void setStoredRow(int row, const QVariantList &values);
    int insertStoredRow(const QVariantList &values); // the new row's place
    bool isEditing() const { return m_editRow >= 0; }
    int editRow() const { return m_editRow; }

    Hook onNewRow;   // sets the defaults of a new row
    Hook beforePost; // may change the row or throw to refuse the post

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool submit() override; // posts, as a view does on leaving a row
    void revert() override; // cancels

signals:
    void editFinished(); // the edit in progress was posted or cancelled

private:
    QVariantList coerced(const QVariantList &values) const;
    struct Row
    {
        quint64 id;
        QVariantList values;
    };

    void checkOpen() const;
    void checkRow(int row) const;
    int rowOfId(quint64 id) const;
    int placeFor(int row) const;
    void sortRows();
    void moveRow(int from, int to);
    QList<QVariantList> readFile() const;

    QList<LocalField> m_fields;
    QHash<QString, QString> m_formats;
    QString m_fileName;
    int m_indexField = -1;
    bool m_open = false;
    QList<Row> m_rows;
    quint64 m_nextId = 1;
    int m_editRow = -1;
    bool m_inserting = false;
    QVariantList m_before; // the row as it was before the edit in progress
};

} // namespace vz
