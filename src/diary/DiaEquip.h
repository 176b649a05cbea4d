#pragma once
// The team's day: for one day, the diaries of every user the session may view side by side, a
// column each. Typing in a cell of a diary the session may change stores that line as the day
// book does; Enter or a double click opens that user's day on that line.

#include "data/Dades.h"
#include "widgets/Marc.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <QTime>

#include <memory>

class QLabel;
class QFrame;
class QTableView;
class QLineEdit;
class QTimer;
class QToolButton;

namespace vz {

class LiveDay;
class TCalendariGrup;
class TDades;
class TModelDiaEquip;

// The columns' order and the hidden ones (user codes), settings section "DiaEquip".
struct ColumnesEquip
{
    QList<int> ordre;
    QList<int> amagats;
};
ColumnesEquip llegirColumnesEquip(const QString &fitxerIni);
void desarColumnesEquip(const QString &fitxerIni, const ColumnesEquip &columnes);

class TfrmDiaEquip : public TMarc
{
    Q_OBJECT
public:
    explicit TfrmDiaEquip(TDades &dades, QWidget *parent = nullptr);
    ~TfrmDiaEquip() override;

    void Mostrar() override; // on the day of the daily view
    void Amagar() override;
    void CarregarTextos();
    void AplicarColors();

    QDate dia() const { return m_dia; }
    void mostrarDia(const QDate &dia);
    void canviarDia(int dies);
    // The users of the columns on show, in their order on screen.
    QList<int> columnesVisibles() const;
    void amagarColumna(int usuari, bool amagar);
    void moureColumna(int usuari, int posicio); // to that place among all the columns
    // Opens the day of the current cell's user on its line.
    void obrirCella();
    // Notes typed here whose save failed: kept, marked, and stored again by themselves.
    int noDesats() const { return int(m_pendents.size()); }
    void desarPendents(bool silenci);

    TModelDiaEquip *model() const { return m_model; }

    QFrame *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *lbLectura = nullptr; // some columns are for reading only: said at the top
    QToolButton *bImprimir = nullptr;
    QTableView *Graella = nullptr;
    QFrame *Panel3 = nullptr;
    QToolButton *bAvui = nullptr;
    TCalendariGrup *Calendari = nullptr;
    QStringList Textos;

signals:
    void obrirDia(int usuari, const QDate &dia, const QTime &hora);
    void imprimir(); // the report of the day on show, columns as on screen

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void crearControls();
    void omplir(bool enSegonPla); // reads the day; in the background without a box
    void aplicarColumnes();
    void desarColumnes();
    void menuColumnes(const QPoint &pos);
    void vigilar();
    void escriure(int usuari, const QTime &hora, const QString &nota);
    void mostrarNoDesats();
    void acabarEdicio(); // the cell being typed in is left: its note goes to be stored

    TDades &m_dades;
    TModelDiaEquip *m_model = nullptr;
    std::unique_ptr<LiveDay> m_viu;
    QTimer *m_refrescar = nullptr;
    QDate m_dia;
    QStringList m_nomsDies; // Sunday first, read with the texts
    bool m_aplicantColumnes = false;

    struct Pendent
    {
        int usuari;
        QDate dia;
        QTime hora;
        TDades::LiniaDia local;
        TDades::LiniaDia carregada; // what this screen had read: the save writes the difference
    };
    QList<Pendent> m_pendents; // in the order typed, any day
    QTimer *m_reintent = nullptr;
    bool m_desant = false;
    QLineEdit *m_editor = nullptr; // the cell being typed in
};

} // namespace vz
