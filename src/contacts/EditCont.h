#pragma once
// The form for one new contact of the open address book: it appends the row to sdCont, and
// stores it on Acceptar or drops it on Cancel·lar.

#include <QDialog>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;

namespace vz {

class CachedDataset;
class TEnterTabConv;

class TFrEditCont : public QDialog
{
    Q_OBJECT
public:
    TFrEditCont(
        CachedDataset &contactes, CachedDataset &grups, int usuari, QWidget *parent = nullptr);
    ~TFrEditCont() override; // a row neither stored nor dropped is dropped

    QToolBar *ActionToolBar1 = nullptr;
    QAction *Acceptar = nullptr;
    QAction *Cancellar = nullptr;
    QList<QLabel *> Label; // Label1..Label14 at 0..13
    QLineEdit *DBEdit1 = nullptr; // Nom
    QLineEdit *DBEdit2 = nullptr; // Alies
    QLineEdit *DBEdit3 = nullptr; // Empresa
    QLineEdit *DBEdit4 = nullptr; // Carrec
    QLineEdit *DBEdit12 = nullptr; // Adreca
    QLineEdit *DBEdit5 = nullptr; // CP
    QLineEdit *DBEdit13 = nullptr; // Poblacio
    QLineEdit *DBEdit7 = nullptr; // Tel
    QLineEdit *DBEdit11 = nullptr; // Fax
    QLineEdit *DBEdit8 = nullptr; // Mob
    QLineEdit *DBEdit14 = nullptr; // TelCasa
    QLineEdit *DBEdit9 = nullptr; // Correu
    QComboBox *dbGrup = nullptr; // NGrup, sets Grup
    QLineEdit *DBEdit10 = nullptr; // Web
    QLineEdit *DBEdit6 = nullptr; // Grup, hidden
    QLineEdit *DBEdit15 = nullptr; // Usuari, hidden
    TEnterTabConv *EnterTabConv1 = nullptr;
    QStringList Missatges;

    void AcceptarExecute();
    void CancellarExecute();
    int fila() const { return m_fila; }

public slots:
    void done(int result) override; // any other way of closing drops the row
    // Escape and the window's close button: a contact typed is dropped only after a question.
    void reject() override;

private:
    void CarregarTextos();
    void escriure(const QString &field, const QVariant &value);

    CachedDataset &m_contactes;
    int m_fila = -1;
    bool m_acabat = false;
};

} // namespace vz
