#pragma once
// The backup window: make a backup (through the backup-to-disc window) or restore one.

#include <QDialog>
#include <QStringList>

class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSpinBox;
class QToolButton;

namespace vz {

class TDades;
struct ResultatRestaurar;

class TfrCopiaSeg : public QDialog
{
    Q_OBJECT
public:
    explicit TfrCopiaSeg(TDades &dades, QWidget *parent = nullptr);
    ~TfrCopiaSeg() override;

    QToolButton *bFCS = nullptr;
    QToolButton *bRCS = nullptr;
    QProgressBar *Progres = nullptr;
    QStringList Missatges; // Text0..Text7

    // The backups made by themselves: how often, where, how many kept, and the last good one.
    QGroupBox *gbAuto = nullptr;
    QSpinBox *seCadaDies = nullptr;
    QLineEdit *edCarpeta = nullptr;
    QToolButton *bCarpeta = nullptr;
    QSpinBox *seConservar = nullptr;
    QLabel *lbDarrera = nullptr;
    QStringList TextosAuto; // Auto5..Auto13
    void mostrarCopiaAutomatica();
    void desarCopiaAutomatica();
    void bCarpetaClick();

    void bFCSClick();
    void bRCSClick();

    // The open-file dialog of a restore, made when it is needed.
    static QString filtreCopies() { return QStringLiteral("Copia Seg Vuzeda (*.csa)"); }

private:
    void CarregarTextos();
    void activarBotons(bool on);
    ResultatRestaurar restaurarArxiu(const QString &arxiu);
    void informar(const ResultatRestaurar &r);
    bool reconnectar(const QString &detall);

    TDades &m_dades;
};

} // namespace vz
