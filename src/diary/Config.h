#pragma once
// The schedule window: five periods of the day with their steps give the time slots of every
// day; it also sets how often alarms are checked and whether they sound.

#include <QDialog>
#include <QStringList>
#include <QTime>

#include <array>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;

namespace vz {

class LocalTable;
class TDades;

class TfrConfig : public QDialog
{
    Q_OBJECT
public:
    // Uses the data module's settings file, data folder and alarm timer.
    explicit TfrConfig(TDades &dades, QWidget *parent = nullptr);
    ~TfrConfig() override;

    // Step of each step-box choice, in minutes. "Res" is 23 hours: a period generated with it
    // yields one slot, at its start.
    static constexpr std::array<int, 7> Intervals { 23 * 60, 15, 30, 45, 60, 90, 120 };

    QToolBar *ActionToolBar1 = nullptr;
    QAction *Acceptar = nullptr;
    QAction *Cancellar = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QComboBox *Hores1 = nullptr;
    QComboBox *Hores2 = nullptr;
    QComboBox *Hores3 = nullptr;
    QComboBox *hores4 = nullptr;
    QComboBox *CBDif1 = nullptr;
    QComboBox *CBDif2 = nullptr;
    QComboBox *CBDif3 = nullptr;
    QComboBox *CBDif4 = nullptr;
    QComboBox *CBDif5 = nullptr;
    QPlainTextEdit *LHores = nullptr;
    QComboBox *CBAvis = nullptr;
    QComboBox *CBSo = nullptr;
    std::unique_ptr<LocalTable> csHores;

    QStringList Missatges; // [0] period hours out of order, [1] a line that is not a time

    // Appends the slots of the period from hour `inici` to hour `fi` with step choice `pas`.
    void GenerarHores(int inici, int fi, int pas);
    void Hores1Change(); // rebuilds the slot list from the nine period boxes
    void AcceptarExecute();
    void CancellarExecute();

    // The break hour of each period ("Descans" D1..D5): its start when its step is "Res".
    std::array<int, 5> descansos() const;
    // A line of the slot list as a time: "9:30", "09:30" or "09:30:00".
    static std::optional<QTime> horaDeLinia(const QString &line);

    // A data folder without an hours file gets the slots of the stored schedule (or of the
    // default one), so a first day shows its lines before anyone opens this window.
    static void crearHoresSiFalten(TDades &dades);

private:
    void crearControls();
    void CarregarTextos();
    void llegirHorari();
    std::array<QComboBox *, 11> caixesHorari() const;
    std::array<int, 4> hores() const; // the boundaries as hours 1..23 (0 with no choice)
    std::array<int, 5> passos() const; // the step choices, "Res" for a box without one
    bool desar(const QList<QTime> &franges);

    TDades &m_dades;
};

} // namespace vz
