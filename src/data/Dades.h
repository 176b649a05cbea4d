#pragma once
// The data module: one instance for the whole run. It owns the connection, the datasets, the
// local tables, the session state and the alarm timer; every window reaches them through it.

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace vz {

class Connexio;

class TDades : public QObject
{
    Q_OBJECT
public:
    explicit TDades(QObject *parent = nullptr);
    ~TDades() override;

    // Session state.
    QString DirAplicacio;
    QString DirDades;
    QString FitxerIni;
    QString NomServidor;
    QString DirServidor;
    QString IpLocal;
    QString NomEquip;
    int UsuariActiu = -1;
    int NivellActiu = 0;
    int VisibilitatActiva = 0;
    int UsuariVist = -1;
    int UsuariContactes = 0;
    QDate DiaActiu;
    bool Carregant = false;

    // Texts of section "Dades".
    QStringList Missatges;        // "Text0".."Text7"
    QStringList NomsDies;         // index 1 = Sunday .. 7 = Saturday; index 0 unused
    QStringList TextosRestriccio; // "E1".."E3"

    // Files of the local tables and the alarm sound; set at creation, opened later.
    QString FitxerDiari;
    QString FitxerHores;
    QString FitxerComentaris;
    QString FitxerAlarma;

    QTimer Timer1;

    Connexio &ConAgenda();

    void CarregarTextos();
    void LlegirEquip();
    // Reads the data location from the settings and opens the connection; on failure shows
    // the connection message and the data location dialog, and carries on without one.
    void Connectar();
    // The database account: a setting, "MORVEL" and "35" unless the settings say otherwise.
    QString usuariBaseDades() const;
    QString contrasenyaBaseDades() const;

    // The engine's reason for the last failed connection, shown in the data location dialog.
    QString ErrorConnexio;


private:
    void copiarFitxersIdioma();
    void llegirIntervalAvis();

    std::unique_ptr<Connexio> m_conAgenda;
};

// The one instance, created at start-up before the main window.
TDades *Dades();
void setDades(TDades *dades);

} // namespace vz
