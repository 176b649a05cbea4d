#pragma once
// The alarm check and its two notices.

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTime>

#include <functional>

class QLabel;
class QPushButton;

namespace vz {

class TDades;

// Texts of the notice windows, set by the opener just before it opens them.
extern QString TextAvisHora;
extern QString TextAvisComentari;

// The alarm timer's handler: due lines of the loaded day become notices.
void Timer1Timer(TDades &dades);

// The same check with the time of day taken from `ara`. Due lines are found by reading the
// day book's rows: the daily view's current line stays where it is and a line being typed is
// not posted; only the line a notice answers is stored.
void comprovarAvisos(TDades &dades, const std::function<QTime()> &ara);

// Connects the data module's timer to the check; called once the main window exists.
void connectarAvisos(TDades &dades);

// Opens the day-comment notice with this text (Com1 + CR LF + Com2), for the login and the
// visible-users page once they have loaded the day.
void obrirAvisComentari(TDades &dades, const QString &text);
// The same when the loaded day's first comment carries an alarm; nothing otherwise.
void AvisarComentari(TDades &dades);

// The alarm sound, played to its end. A missing file or no sound device returns at once;
// otherwise the wait is bounded by the file's length plus a margin.
enum class ResultatSo { Silenci, SenseFitxer, SenseDispositiu, Reproduit, Tallat, Error };
ResultatSo reproduirAlarma(const QString &fitxer);
// The same without asking for a sound device first (the bounded wait still holds).
ResultatSo reproduirFitxer(const QString &fitxer);
// Milliseconds of sound in a PCM wave file, or -1 when it is not one.
qint64 duradaWav(const QString &fitxer);

// What the two notices share: the picture, the text, the question and the two buttons.
class NoticeWindow : public QDialog
{
    Q_OBJECT
public:
    enum Resposta { Si = 6, No = 7 }; // the results of "Sí" and "No"

    QLabel *Image1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // "Sí"
    QPushButton *BitBtn2 = nullptr; // "No"

    ResultatSo so() const { return m_so; }

    // For a moment after it shows, keys belong to what the user was typing in, not to the
    // notice: a person typing cannot have seen it yet.
    static constexpr int kGraciaMs = 800;
    bool enGracia() const;

protected:
    NoticeWindow(TDades &dades, const QString &section, const QString &text);
    ~NoticeWindow() override;
    void sonar(); // unless "Horari"/"So" is "1"
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    TDades &m_dades;

private:
    ResultatSo m_so = ResultatSo::Silenci;
    QPointer<QWidget> m_anterior; // had the keyboard before the notice
    QElapsedTimer m_mostrat;
};

// The notice of a due time-slot line.
class TfrmAvisDia : public NoticeWindow
{
    Q_OBJECT
public:
    TfrmAvisDia(TDades &dades, int fila);
    ~TfrmAvisDia() override;

    void BitBtn1Click();
    void BitBtn2Click();
    void done(int result) override; // FormClose: store the answered line, timer back on

private:
    int m_fila;
    int m_avis = -1; // -1 unchanged (close box), else the flag to store
    bool m_tancat = false;
};

// The notice of the day's first comment.
class TfrmAvis : public NoticeWindow
{
    Q_OBJECT
public:
    explicit TfrmAvis(TDades &dades);

    void BitBtn1Click();
    void BitBtn2Click();
    void done(int result) override;

private:
    bool m_tancat = false;
};

} // namespace vz
