#pragma once
// The team's day as a table: a column per user, the day comments in the first row, then a row
// per slot of the schedule (and per stored line at a time that is no slot). The lines of the
// diaries this session may change take typed notes; the table only hands them on.

#include "data/diari/DiaEquip.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTime>

namespace vz {

struct UsuariEquip
{
    int codi = 0;
    QString nom;
};

class TModelDiaEquip : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TModelDiaEquip(QObject *parent = nullptr);

    // Everything at once; the columns are those of `usuaris`, in their order. False when only
    // the cells changed (the same columns and rows).
    bool omplir(
        const QList<UsuariEquip> &usuaris, const QList<QTime> &franges, const DiaEquip &dia);
    void setTextComentari(const QString &text) { m_textComentari = text; } // the first row's name
    void setColorComentaris(const QColor &colour) { m_colorComentaris = colour; }
    void setTextNoDesat(const QString &text) { m_textNoDesat = text; } // a failed save's tip
    void setTextNomesLectura(const QString &text) { m_textNomesLectura = text; }
    // Whose lines take typed notes; the others' columns are for reading.
    void setEditables(const QSet<int> &usuaris);
    bool editable(int column) const { return m_editables.contains(usuari(column)); }
    // Notes typed and not stored yet (by user and slot): shown in place of the stored ones,
    // marked, until they are.
    using NoDesats = QMap<std::pair<int, QTime>, QString>;
    void setNoDesats(const NoDesats &noDesats);
    bool noDesat(int row, int column) const;
    // What the database holds now for that line, after this desktop stored it.
    void setLinia(int usuari, const QTime &hora, const LiniaEquip &linia);
    // The line as last read (stored lines only; an empty line otherwise).
    LiniaEquip linia(int usuari, const QTime &hora) const;

    const QList<UsuariEquip> &usuaris() const { return m_usuaris; }
    const DiaEquip &dia() const { return m_dia; }
    int usuari(int column) const { return m_usuaris.value(column).codi; }
    int columnaDe(int usuari) const; // -1 when not a column
    QTime hora(int row) const; // null for the comments' row
    int filaDe(const QTime &hora) const; // -1 when no row
    // The text of a cell as the view shows it (a comment row joins both comments).
    QString text(int row, int column) const;
    bool avis(int row, int column) const;
    int color(int row, int column) const; // 0x00BBGGRR; 0 for the comments' row

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The slots on show for `franges` and the day's stored lines, in time order.
    static QList<QTime> files(const QList<QTime> &franges, const DiaEquip &dia);

signals:
    // A note typed into the line of `usuari` at `hora`, for the view to store.
    void notaEscrita(int usuari, const QTime &hora, const QString &nota);

private:
    QList<UsuariEquip> m_usuaris;
    QList<QTime> m_hores;
    DiaEquip m_dia;
    QString m_textComentari;
    QColor m_colorComentaris;
    QString m_textNoDesat;
    QString m_textNomesLectura;
    QSet<int> m_editables;
    NoDesats m_noDesats;
    QIcon m_avis;
};

} // namespace vz
