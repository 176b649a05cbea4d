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

#include "data/tables/RecordBuffer.h"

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

class LocalTable : public RecordBuffer
{
    Q_OBJECT

public:
    using Hook = std::function<void(LocalTable &table, int row)>;

    explicit LocalTable(const QList<LocalField> &fields, QObject *parent = nullptr);

    void setFileName(const QString &fileName) { m_fileName = fileName; }
    const QString &fileName() const { return m_fileName; }
    // Keeps the rows in this field's order: a row takes its place when it is posted.
    void setIndexField(const QString &field);

    // Reads the file, or starts empty when there is none. A damaged file or one of another
    // version throws LocalTableError and leaves the table closed and empty. No-op when open.
    void open();
    void createEmpty(); // open with no rows, whatever the file holds
    void close(); // drops the rows; it does not save
    // Writes the posted rows (an edit in progress is not part of them). Throws LocalTableError.
    void save() const;
    void empty(); // removes every row

    const QList<LocalField> &fields() const { return m_fields; }
    int fieldCount() const override { return int(m_fields.size()); }
    QString fieldName(int field) const override { return m_fields.value(field).name; }
    int locate(const QString &field, const QVariant &value) const; // first row, or -1

    // Record buffer (RecordBuffer): a posted row takes its place by the index.
    using RecordBuffer::append; // a new row at the end, not yet posted
    int append(const QVariantList &values); // a new row with these values, posted; its row
    // Values stored elsewhere, taken as they are (no edit, no beforePost): a row that is not
    // being edited is overwritten, a new row takes its place by the index. The edit in
    // progress, if any, stays as it is.
    void setStoredRow(int row, const QVariantList &values);
    int insertStoredRow(const QVariantList &values); // the new row's place

    Hook onNewRow; // sets the defaults of a new row
    Hook beforePost; // may change the row or throw to refuse the post

protected:
    void checkOpen() const override;
    QVariant heldValue(int field, const QVariant &value) const override;
    QVariantList newRowValues() const override;
    void runOnNewRow(int row) override;
    void runBeforePost(int row) override;
    int posted(int row, bool inserted, const QVariantList &before) override;

private:
    QVariantList coerced(const QVariantList &values) const;
    int placeFor(int row) const;
    void sortRows();
    void moveRow(int from, int to);
    QList<QVariantList> readFile() const;

    QList<LocalField> m_fields;
    QString m_fileName;
    int m_indexField = -1;
};

} // namespace vz
