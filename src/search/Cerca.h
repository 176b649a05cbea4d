#pragma once
// The search window: notes and day comments of the users the logged-in user may view, found
// as the text is typed, newest first; Enter or a double-click opens that day of that user.

#include "data/diari/CercaDiari.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace vz {

class MarcaCerca;
class ModelCerca;
class TDades;

// The day chosen in the window; `usuari` stays -1 when none was.
struct DiaTriat
{
    int usuari = -1;
    QDate dia;
    QTime hora; // null for a day comment
};

class TfrCerca : public QDialog
{
    Q_OBJECT
public:
    // The users offered are the rows of dades.sdVisUs; `nivellDe`..`nivellFins` the levels
    // the logged-in user may view, which the search itself keeps to.
    TfrCerca(
        TDades &dades, int nivellDe, int nivellFins, DiaTriat &triat, QWidget *parent = nullptr);
    ~TfrCerca() override;

    // Typing waits this long for the next key before it searches.
    static constexpr int kEspera = 150;
    static constexpr int kMinimLletres = 2;
    // A longer list is read by nobody; the newest ones are shown and the rest is said.
    static constexpr int kMaxim = 1000;

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QDateEdit *DateEdit1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QDateEdit *DateEdit2 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QTableView *Grid1 = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *bObrir = nullptr;
    QPushButton *bTancar = nullptr;
    ModelCerca *Resultats = nullptr;

    void bObrirClick();
    CercaDiari &cerca() { return *m_cerca; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void crearControls();
    void CarregarTextos();
    void omplirUsuaris(TDades &dades);
    void canviat();
    void cercar();
    void rebre(const QList<ResultatCerca> &lot);
    void acabada(const QString &error, bool tallada);
    void mostrarEstat();

    DiaTriat &m_triat;
    int m_nivellDe;
    int m_nivellFins;
    QStringList m_textos;
    MarcaCerca *m_marca = nullptr;
    QTimer *m_espera = nullptr;
    std::unique_ptr<CercaDiari> m_cerca;
    QString m_error;
    bool m_tallada = false;
};

} // namespace vz
