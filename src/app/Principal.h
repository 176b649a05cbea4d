#pragma once

#include <QDate>
#include <QMainWindow>
#include <QStringList>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QLabel;
class QToolBox;
class QToolButton;

namespace vz {

class TEnterTabConv;
class TfrAcces;
class TfrmDiaEquip;
class TfrmDiari;
class TfrmSetmanal;
class TfrmUsuaris;
class TfrmUsVis;

// The main window: the side bar of pages, the four frames stacked right of it, the function
// keys and the notification-area icon. Creating it runs the login.
class TFrPrincipal : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFrPrincipal(QWidget *parent = nullptr);
    ~TFrPrincipal() override;

    QToolBox *Lk = nullptr;
    QWidget *Frames = nullptr; // the frames stand one over the other; the last shown is in front
    QLabel *lbSessioTancada = nullptr; // in the frames' place after "Tancar"
    TfrmDiari *frmDiari1 = nullptr;
    TfrmSetmanal *frmSetmanal1 = nullptr;
    TfrmUsuaris *frmUsuaris1 = nullptr;
    TfrmUsVis *frmUsVis1 = nullptr;
    TfrAcces *frAcces = nullptr; // while the login window is open

    QAction *Diari = nullptr; // F2
    QAction *ObirInfDiari = nullptr; // F3
    QAction *Setmanal = nullptr; // F4
    QAction *ObrirInfSet = nullptr; // F5
    QAction *CanviUsuaris = nullptr; // F7
    QAction *Contactes = nullptr; // F8
    QAction *Action1 = nullptr; // F9, personal contacts
    QAction *Cercar = nullptr; // Ctrl+F

    QSystemTrayIcon *Safata = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Restaurar1 = nullptr;
    QAction *Sortir1 = nullptr;
    TEnterTabConv *EnterTabConv1 = nullptr;
    QStringList Missatges;

    // Whether the desktop has a notification area; only then minimising hides the window.
    bool (*hiHaSafata)() = nullptr;

    // Steps of creation; false when the icon could not be loaded and the rest was skipped.
    bool creacioCompleta() const { return m_completa; }
    QToolButton *boto(const QString &name) const;

    // Commands of the side bar and the function keys.
    void DiariExecute();
    void SetmanalExecute();
    void ObirInfDiariExecute();
    void ObrirInfSetExecute();
    void LookOutButton6Click(); // Color
    void CanviUsuarisExecute();
    void JvLookOutButton5Click(); // Registrar
    void JvLookOutButton8Click(); // Tancar
    void JvLookOutButton6Click(); // Gestió
    void ContactesExecute();
    void JvLookOutButton9Click(); // personal contacts
    void LookOutButton2Click(); // Horaris
    void LookOutButton3Click(); // Colors
    void LookOutButton4Click(); // Servidor
    void LookOutButton7Click(); // Idioma
    void JvLookOutButton10Click(); // Copia Seguretat
    void JvLookOutButton12Click(); // Ajuda
    void CercarExecute();
    // The daily view on that day of that user (a result of the search), on the line of
    // `hora` when the day has one.
    void obrirDia(int usuari, const QDate &dia, const QTime &hora = {});
    void LkClick();
    void bAvisosPendentsClick();
    void bExportIcsClick();
    void bHistorialClick();
    void Restaurar1Click();
    void Sortir1Click();

    // The team's day (F11): a page of its own; a cell opens that user's day.
    TfrmDiaEquip *frmDiaEquip1 = nullptr;
    QAction *DiaEquip = nullptr;
    void DiaEquipExecute();

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void crearBarra();
    void crearMarcs();
    void crearAccions();
    void crearSafata(const QIcon &icon);
    void CarregarTextos();
    void AplicarColors();
    void obrirAcces();
    void obrirVisibles();
    void mostrarLlibreDelDia(); // after a login, when one is in
    bool senseUsuari() const;
    // After a login: the alarms missed since that user's last session; the day to open, if
    // the user asked for one.
    QDate avisosEntrada();
    void obrirDiaAvisos(const QDate &dia);
    void crearDiaEquip();
    void textosDiaEquip();

    QList<QToolButton *> m_botons;
    QList<QAction *> m_accions;
    bool m_completa = false;
};

} // namespace vz
