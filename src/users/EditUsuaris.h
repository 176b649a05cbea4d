#pragma once
// The user edit form: works on one row of sdUsuaris at a time; every change waits in the
// dataset's change log until the form closes, and then all of them are applied together.
// The password is never shown: a typed new password is stored as its hash. On a server whose
// users have accounts of their own (`comptes` given) the password is the account's, and each
// user's change is applied at once together with his account's (data/GestioComptes.h): a
// refusal shows why and the form goes back to what is stored.

#include <QDialog>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QToolBar;

namespace vz {

class CachedDataset;
class GestioComptes;
class TEnterTabConv;

class TFrEditUsuaris : public QDialog
{
    Q_OBJECT
public:
    // `filaFinal` receives the row current when the form closes.
    TFrEditUsuaris(CachedDataset &usuaris, int fila, int *filaFinal = nullptr,
        GestioComptes *comptes = nullptr, QWidget *parent = nullptr);

    QToolBar *ActionToolBar1 = nullptr;
    QAction *Nou = nullptr;
    QAction *Acceptar = nullptr;
    QAction *Cancellar = nullptr;
    QAction *Borrar = nullptr;
    QAction *Desfer = nullptr;
    QAction *Sortir = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLabel *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr;
    QLineEdit *DBEdit1 = nullptr; // Codi
    QLineEdit *DBEdit2 = nullptr; // Nom
    QLineEdit *DBEdit3 = nullptr; // new password, masked; empty keeps the stored one
    QLineEdit *DBEdit4 = nullptr; // Nivell
    QLineEdit *DBEdit5 = nullptr; // ip
    QLineEdit *DBEdit6 = nullptr; // altres
    TEnterTabConv *EnterTabConv1 = nullptr;
    QStringList Missatges;

    void NouExecute();
    void AcceptarExecute();
    void CancellarExecute();
    void BorrarExecute();
    void DesferExecute();
    void SortirExecute();

    int fila() const { return m_fila; }

public slots:
    void done(int result) override;
    void reject() override; // Esc and the close box drop a new user as "Cancel·lar" does

private:
    void CarregarTextos();
    bool FormClose(); // false refuses the close
    void mostrar();
    void escriure(QLineEdit *box, const QString &field);
    bool publicar(); // the row in edit to the change log, after the form's checks
    bool aplicarComptes(); // with accounts: the change logged now, applied with its account's

    CachedDataset &m_usuaris;
    int m_fila;
    int *m_filaFinal;
    GestioComptes *m_comptes;
    int m_filaNova = -1; // the row Nou appended
    int m_filaAbansNou = -1; // and the one current before it
};

} // namespace vz
