#pragma once
// A person's own password on a database whose users are server accounts: typed twice and
// changed on the server. The first login with the conversion's one-time password asks for it
// at once.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vz {

class DialegClauNova : public QDialog
{
    Q_OBJECT
public:
    // `provisional`: the password in use is the one-time one, and the text says so.
    explicit DialegClauNova(bool provisional, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *Button1 = nullptr; // Acceptar
    QPushButton *Button2 = nullptr; // Cancel·lar

    // Changes the password on the server when both typings agree; the dialog closes only then.
    void Button1Click();

private:
    QStringList m_textos;
};

// The dialog, modal: true when the password was changed on the server.
bool canviarClauPropia(bool provisional);

} // namespace vz
