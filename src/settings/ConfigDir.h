#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;
class QAction;

namespace vz {

// Where the database lives: this computer or a named server, and the folder of its file.
// Stores both in the settings. Opened while connected, the next start connects with them; at
// start-up (arrencada) the program tries them at once, so it says nothing about the next start.
class TfrConfigDir : public QDialog
{
    Q_OBJECT
public:
    // `reason`: why the connection failed, shown above the boxes; `detail`: the engine's words.
    TfrConfigDir(const QString &fitxerIni, const QString &dirAplicacio, const QString &reason = {},
        QWidget *parent = nullptr);
    TfrConfigDir(const QString &fitxerIni, const QString &dirAplicacio, const QString &reason,
        const QString &detail, bool arrencada, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *lbMotiu = nullptr;
    QLabel *lbDetall = nullptr;
    QToolButton *bTriar = nullptr; // opens a folder chooser for Edit2
    QCheckBox *ckLoc = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QToolBar *ActionToolBar1 = nullptr;
    QAction *Acceptar = nullptr;
    QAction *Cancellar = nullptr;

    QStringList Missatges;

    void ckLocClick();
    void AcceptarExecute();
    void CancellarExecute();
    void bTriarClick();

    // "/" is appended unless the folder already ends with "/" or "\".
    static QString ambSeparador(const QString &folder);

public slots:
    void reject() override; // Escape and the title bar close it as "Cancel·lar" does

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CarregarTextos();

    QString m_fitxerIni;
    QString m_titolTriar;
    bool m_arrencada = false;
    bool m_tancant = false;
};

// The data module's request for a place (TDades::setDemanarCarpeta): the dialog above, at
// start-up shown at once, else opened as every window is. True when a place was stored.
bool demanarCarpetaDades(const QString &fitxerIni, const QString &dirAplicacio,
    const QString &motiu, const QString &detall, bool arrencada);

} // namespace vz
