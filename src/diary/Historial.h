#pragma once
// The history window: every version of one line or comment of the day on show, newest first,
// with who stored it, when and from where, and a "Restaurar" that stores the chosen version
// back through the day book's own save; a second tab lists every change of that day.

#include "data/diari/Historial.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <QTime>

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace vz {

class TDades;

class TfrmHistorial : public QDialog
{
    Q_OBJECT
public:
    // `camp` kCampLinia with the line's `hora`, or kCampComentari1 / 2.
    TfrmHistorial(TDades &dades, int camp, const QTime &hora, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr; // which text, or that history is not kept yet
    QTabWidget *Pestanyes = nullptr;
    QTreeWidget *Versions = nullptr; // when, who, computer, text, colour, alarm
    QTreeWidget *CanvisDia = nullptr; // when, who, computer, line, before, after
    QPushButton *bRestaurar = nullptr;
    QPushButton *bTancar = nullptr;
    QStringList Missatges;

    void bRestaurarClick();
    // Reads the versions and the day's changes again.
    void Carregar();
    bool historialGuardat() const { return m_guardat; }
    const QList<VersioHistorial> &versions() const { return m_versions; }

private:
    void CarregarTextos();
    QString nomLinia(int camp, const QTime &hora) const;

    TDades &m_dades;
    int m_camp;
    QTime m_hora;
    int m_usuari;
    QDate m_dia;
    bool m_guardat = false;
    QList<VersioHistorial> m_versions;
    QStringList m_textos;
};

// Opens the window on the given text of the day on show.
void obrirHistorial(TDades &dades, int camp, const QTime &hora, QWidget *parent = nullptr);

} // namespace vz
