#pragma once
// The results of a search as a table (day, time, user, text), and the painting of the note
// column with the found text marked.

#include "data/diari/CercaDiari.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

namespace vz {

// Where `cerca` occurs in `text`, letter case and accents ignored as the database ignores
// them: (start, length) pairs, in order, not overlapping.
QList<std::pair<int, int>> coincidencies(const QString &text, const QString &cerca);

class ModelCerca : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Columna { Dia, Hora, Usuari, Text, Columnes };

    explicit ModelCerca(QObject *parent = nullptr);

    void setCapcaleres(const QStringList &titols) { m_titols = titols; }
    void setTextComentari(const QString &text) { m_comentari = text; }
    void buidar();
    void afegir(const QList<ResultatCerca> &lot);
    const ResultatCerca &resultat(int row) const { return m_files.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<ResultatCerca> m_files;
    QStringList m_titols;
    QString m_comentari;
};

class MarcaCerca : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setCerca(const QString &cerca) { m_cerca = cerca; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

private:
    QString m_cerca;
};

} // namespace vz
