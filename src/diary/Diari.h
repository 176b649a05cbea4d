#pragma once
// The daily view: one user's day book for the selected day.

#include "widgets/Marc.h"

#include <QColor>
#include <QDate>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <QTime>

class QCheckBox;
class QColorDialog;
class QDataWidgetMapper;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

namespace vz {

class TCalendariGrup;
class TDades;
class TGraellaDiari;
class TMarquesCalendari;

class TfrmDiari : public TMarc
{
    Q_OBJECT
public:
    explicit TfrmDiari(QWidget *parent = nullptr); // works on Dades()
    explicit TfrmDiari(TDades &dades, QWidget *parent = nullptr);

    void Mostrar() override; // loads the day book of UsuariVist for DiaActiu and shows it
    void recarregar(); // the day loaded, read again (new slots or breaks)
    // Room for readable lines, and for the calendar beside "Avui" without covering it.
    QSize minimumSizeHint() const override;
    void Amagar() override;
    void TriarColor(); // colour of the current line (F6)
    // Posts a line or comment being edited, so its save-back stores it to the day loaded.
    void publicarEdicio();
    // The keyboard goes to the current line's note, ready for typing.
    void enfocarLinia();

    void MostrarDia();
    void CarregarTextos();
    void AplicarColors();

    // Event handlers, reachable so that a test can drive them as the controls do.
    void bAvuiClick();
    void CalendariDaySelect(const QDate &date);
    void DBCtrlGrid1KeyDown(int key);
    void DBText1DblClick(int row);
    void DBEdit1Exit();
    void DBEdit2Exit();

    int filesGraella() const { return m_files; } // the grid's row count after FrameResize

    // The history of the current line, or of the comment while it has the keyboard (Ctrl+H).
    void obrirHistorial();
    // Ctrl+Z: the last change this session stored on the day, still the newest, undone.
    void desferLinia();
    // Who stored each text of the day last (tooltips, and Label5 for the current line).
    void mostrarAutors();
    QLabel *Label5 = nullptr;

    QStringList NomsDies; // index 1 = Sunday .. 7 = Saturday
    QColor ColorSeleccionat;
    QColor ColorNormal;
    QColor ColorDescans;
    QStringList HoresDescans; // five "hh:mm:ss" texts, empty for no break
    QStringList Missatges; // "Text0", "Text1"
    int any = 0;
    int mes = 0;
    int dia = 0;

    QFrame *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *DBText3 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *DBEdit1 = nullptr;
    QCheckBox *DBCB2 = nullptr;
    TGraellaDiari *DBCtrlGrid1 = nullptr;
    QFrame *Panel3 = nullptr;
    QToolButton *bAvui = nullptr;
    TCalendariGrup *Calendari = nullptr;
    QColorDialog *CD = nullptr;
    TMarquesCalendari *Marques = nullptr; // busy days on the calendar

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepararHistorial();
    void menuLinia(int row, QLineEdit *editor, const QPoint &global);
    void mostrarAutorActual();
    QMap<QPair<int, QTime>, QString> m_autors; // (field, slot) -> "who · when · where"
    QString m_textHistorial; // the menu's entry
    bool publicarTot(); // false when the save-back failed (already reported)
    void crearControls();
    void enllacar();
    void FrameResize();
    void LlegirDescansos();
    void carregar(); // CarregarDia, reporting a failure as the standard error box would
    void mostrarUsuari();
    void escriureComentari(const QString &field, const QVariant &value);

    TDades *m_dades;
    QDataWidgetMapper *m_mapper = nullptr;
    QColor m_colorCD = Qt::black; // the colour dialog opens with what it last returned
    int m_files = 12;
};

} // namespace vz
