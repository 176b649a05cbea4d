#include "diary/DiariMarques.h"

#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/diari/DiesOcupats.h"
#include "data/tables/LocalTable.h"
#include "diary/DiariCalendari.h"

#include <QEvent>

namespace vz {

static_assert(int(TCalendariGrup::MarcaAnotat) == int(DiaAnotat)
    && int(TCalendariGrup::MarcaAvis) == int(DiaAmbAvis));

TMarquesCalendari::TMarquesCalendari(TDades &dades, TCalendariGrup &calendari, QObject *parent)
    : QObject(parent)
    , m_dades(dades)
    , m_calendari(calendari)
{
    // A load (another day or user) and other months ask only when the answer may differ; a
    // day switch within the months on show reads nothing.
    connect(&calendari, &TCalendariGrup::mesosCanviats, this, [this] { programar(false); });
    connect(
        m_dades.csDiari.get(), &QAbstractItemModel::modelReset, this, [this] { programar(false); });
    // A line or comment left (stored here), or a save heard from another desktop.
    for (LocalTable *t : { m_dades.csDiari.get(), m_dades.csComentaris.get() })
        connect(t, &LocalTable::editFinished, this, [this] { programar(true); });
    connect(&m_dades, &TDades::diaryChanged, this, [this](int user) {
        if (user == m_usuari)
            programar(true);
    });
    calendari.installEventFilter(this);
    m_espera.setSingleShot(true);
    m_espera.setInterval(kEspera);
    connect(&m_espera, &QTimer::timeout, this, &TMarquesCalendari::actualitzar);
}

void TMarquesCalendari::setActiu(bool actiu)
{
    m_actiu = actiu;
    m_vigents = false;
    if (!actiu)
        m_calendari.setMarques({});
    else
        actualitzar();
}

void TMarquesCalendari::programar(bool caducat)
{
    if (caducat)
        m_vigents = false;
    // Once the load, the post or the event has run its course and the day is painted, and
    // once for several of them: a key held on the calendar reads when it is let go.
    m_espera.start();
}

void TMarquesCalendari::actualitzar()
{
    // A load under way ends in a reset that asks again.
    if (!m_actiu || m_dades.Carregant)
        return;
    const int usuari = m_dades.UsuariVist;
    const QDate primer = m_calendari.primerMes();
    if (m_vigents && usuari == m_usuari && primer == m_primer)
        return;
    // Hidden, nobody looks: read when it shows.
    if (!m_calendari.isVisible()) {
        m_vigents = false;
        return;
    }
    m_usuari = usuari;
    m_primer = primer;
    m_vigents = false;
    QHash<QDate, int> marques;
    if (usuari >= 0 && m_dades.ConAgenda().isOpen()) {
        try {
            marques = marquesDies(m_dades, usuari, primer, m_calendari.darrerDia());
            m_vigents = true;
        } catch (const std::exception &) {
            // No marks rather than another user's or month's; the next change reads again.
        }
    }
    m_calendari.setMarques(marques);
}

bool TMarquesCalendari::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_calendari && event->type() == QEvent::Show)
        programar(false);
    return QObject::eventFilter(watched, event);
}

} // namespace vz
