#pragma once
// The daily view's calendar shows which days of the viewed user's three months hold notes,
// comments or alarms, and keeps them true as the months, the user and the diary change.

#include <QDate>
#include <QObject>
#include <QTimer>

namespace vz {

class TCalendariGrup;
class TDades;

class TMarquesCalendari : public QObject
{
    Q_OBJECT
public:
    TMarquesCalendari(TDades &dades, TCalendariGrup &calendari, QObject *parent = nullptr);

    // Reads the marks again unless those on show are of this user and months, and still true.
    void actualitzar();
    // Milliseconds from a change to the read: the day shows first.
    static constexpr int kEspera = 40;
    bool pendent() const { return m_espera.isActive(); }
    // Off: no reads and no marks (what the calendar was before the marks).
    void setActiu(bool actiu);
    bool actiu() const { return m_actiu; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Reads soon, once for several reasons; `caducat`: what shows may be out of date.
    void programar(bool caducat);

    TDades &m_dades;
    TCalendariGrup &m_calendari;
    bool m_actiu = true;
    bool m_vigents = false;
    QTimer m_espera;
    int m_usuari = -1;
    QDate m_primer;
};

} // namespace vz
