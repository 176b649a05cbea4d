#pragma once
// The login window: a user from the list, the password, the computer check; it opens or
// continues the session and loads the day book. Any failed check ends the program.

#include "users/ContrasenyaRecordada.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vz {

class TEnterTabConv;

class TfrAcces : public QDialog
{
    Q_OBJECT
public:
    explicit TfrAcces(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QComboBox *DBL = nullptr; // names of sdUsuaris; its current row is the chosen user
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *Button1 = nullptr; // Acceptar
    QPushButton *Button2 = nullptr; // Sortir
    TEnterTabConv *EnterTabConv1 = nullptr;

    // The password is checked on a worker thread; the window finishes the login when the
    // answer comes back.
    void Button1Click();
    void Button2Click();
    bool comprovant() const { return m_comprovant; }
    // True until the secret store has answered for the remembered password.
    bool llegintContrasenya() const { return m_llegint; }

public slots:
    void done(int result) override;
    void reject() override; // Escape does not close it: only its two buttons do

private:
    bool m_entrat = false; // the last acceptance opened a session
    struct Triat
    {
        int fila = -1;
        int codi = 0;
        int nivell = 0;
        int altres = 0;
        QString ip;
        QString hash;
        QString compte; // per-person accounts: the server checks the password
    };

    void CarregarTextos();
    void FormClose();
    void acabarAcceptar(const Triat &triat, bool contrasenyaBona, const QString &nouHash);
    void acceptarComPersona(Triat triat, const QString &contrasenya);
    void habilitar(bool on);
    bool clauPropia(); // false: the one-time password is still the one in use
    void recordarContrasenya(const QString &nom);
    void carregarDia();
    void obrirVisibles(const Triat &triat);
    void desarNouHash(const Triat &triat, const QString &nouHash);

    ContrasenyaRecordada m_recordada;
    QString m_usuariRecordat; // the user whose password the store may hold
    bool m_comprovant = false;
    bool m_llegint = false;
    bool m_tancat = false;
};

} // namespace vz
