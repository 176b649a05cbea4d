#pragma once
// The backup-to-disc window: makes the backup file under Backup/ and copies it to a chosen
// file or writes it to a recordable disc.

#include <QDialog>
#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;

namespace vz {

class CarpetaTreball;
class Gravador;
class TDades;

class TFrCopiaSegCD : public QDialog
{
    Q_OBJECT
public:
    explicit TFrCopiaSegCD(TDades &dades, QWidget *parent = nullptr);
    ~TFrCopiaSegCD() override;

    // Makes the folder Backup/ when it is missing; false (after the Text8 warning) when it
    // cannot be made, and then the window is not opened.
    static bool prepararDirCopies(const QString &dirAplicacio);

    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QToolButton *JvImgBtn2 = nullptr;
    QToolButton *bCopia = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *cbDrives = nullptr;
    QCheckBox *Regravable = nullptr;
    QCheckBox *Expulsar = nullptr;
    QToolButton *bBurn = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QProgressBar *Progres = nullptr;
    QStringList Missatges; // Text0..Text19

    QString DirCopies;
    // The archive, in a folder of this window's own under DirCopies: another window, of this
    // user or another one, makes and removes its own.
    QString FitxerCopia;
    QString CamiBaseDades;

    void JvImgBtn2Click();
    void bCopiaClick();
    void bBurnClick();
    void cbDrivesChange();
    // Makes the archive at FitxerCopia; false when it failed (the failure has been shown).
    bool CrearCopia();
    // Offers a drive by its writer address, e.g. "stdio:/path" for a file standing in for one.
    void afegirUnitat(const QString &adreca);
    bool gravant() const { return m_gravant; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void done(int result) override;

private:
    void crearControls();
    void CarregarTextos();
    void FormShow();
    void activarBotons(bool on);
    void linia(const QString &text);
    void gravacioAcabada(bool ok, const QString &error);

    TDades &m_dades;
    std::unique_ptr<CarpetaTreball> m_carpeta;
    std::unique_ptr<Gravador> m_gravador;
    bool m_mostrada = false;
    bool m_gravant = false;
};

} // namespace vz
