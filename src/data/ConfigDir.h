#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolBar;
class QAction;

namespace vz {

// Where the database lives: this computer or a named server, and the folder of its file.
// Stores both in the settings; the next start connects with them.
class TfrConfigDir : public QDialog
{
    Q_OBJECT
public:
    // `reason`: the engine's words for a failed connection, shown above the boxes.
    TfrConfigDir(const QString &fitxerIni, const QString &dirAplicacio,
                 const QString &reason = {}, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *lbMotiu = nullptr;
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

    // "/" is appended unless the folder already ends with "/" or "\".
    static QString ambSeparador(const QString &folder);

public slots:
    void reject() override; // the title bar and Escape do not close it

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CarregarTextos();

    QString m_fitxerIni;
    bool m_tancant = false;
};

} // namespace vz
