#pragma once
// The one notice of alarms whose time passed while nobody was looking: a list of day, time
// and note, each marked done or kept; a double-click opens its day.

#include "data/diari/AvisosPendents.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vz {

class TDades;

// What the notice leaves to its caller.
struct RespostaAvisos
{
    QDate diaObrir; // the day asked for with a double-click; invalid when none
    bool canvis = false; // some flag was cleared: a loaded day book must be read again
};

// At login: the lines of `usuari` still flagged for a time before `ara`, at most
// kDiesAvisosPendents days back, until they are answered; then `ara` is remembered as his new
// session. Nothing shows when none is due.
RespostaAvisos avisosEnEntrar(TDades &dades, int usuari, const QDateTime &ara);
// From the side bar: the lines of `usuari` still flagged over the last kDiesAvisosPendents
// days up to `ara`; says so when there are none.
RespostaAvisos avisosPendentsUsuari(TDades &dades, int usuari, const QDateTime &ara);

class TfrmAvisosPerduts : public QDialog
{
    Q_OBJECT
public:
    TfrmAvisosPerduts(TDades &dades, int usuari, const QList<AvisPendent> &avisos);

    QLabel *Label1 = nullptr;
    QTreeWidget *Llista = nullptr; // columns: done, day, time, note
    QLabel *Label2 = nullptr;
    QPushButton *BitBtn1 = nullptr; // mark every line done
    QPushButton *BitBtn2 = nullptr; // store the marks and close
    QPushButton *BitBtn3 = nullptr; // close, every line kept
    QStringList Missatges;

    void BitBtn1Click();
    void AcceptarExecute();
    void LlistaDblClick(QTreeWidgetItem *item);

    QDate diaTriat() const { return m_diaTriat; }
    bool canvis() const { return m_canvis; }
    // Lines marked done here that another desktop had answered first.
    int jaAtesos() const { return m_jaAtesos; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool desarMarques(); // false when the database refused (already reported)
    void CarregarTextos();

    TDades &m_dades;
    int m_usuari;
    QList<AvisPendent> m_avisos;
    QDate m_diaTriat;
    bool m_canvis = false;
    bool m_desat = false;
    int m_jaAtesos = 0;
};

} // namespace vz
