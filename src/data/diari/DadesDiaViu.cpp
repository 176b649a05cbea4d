// The day on show follows what other desktops store: the connection's triggers and event
// watch (LiveDay), and the merge of a fresh read into the day book.

#include "core/UiHooks.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/EsperaServidor.h"
#include "data/diari/DiariCamps.h"
#include "data/diari/Historial.h"
#include "data/diari/LiveDay.h"
#include "data/esquema/Ampliacions.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/LocalTable.h"

#include <QMap>
#include <QTime>

#include <tuple>

namespace vz {

namespace {

using namespace diari;

const QString kLiniesDia = QStringLiteral(
    R"(select "Hora", "Nota", "Color", "Avis" from "Diari" where "Usuari" = ? and "Dia" = ?)");
const QString kComentarisDia = QStringLiteral(
    R"(select "Com1", "Com2", "Avis1", "Avis2" from "Cometaris" where "Usuari" = ? and "Dia" = ?)");

bool esSi(const QVariant &value)
{
    return value.toString() == QLatin1String("S");
}

// A row as the day book holds it: the values of the database row, or the empty line.
QVariantList linia(const QTime &hora, const QVariant &nota = {}, const QVariant &color = {},
    const QVariant &avis = {})
{
    return { hora, nota.toString(), color.toInt(), esSi(avis) };
}

bool igual(const LocalTable &t, int row, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i) {
        if (t.value(row, i) != values[i])
            return false;
    }
    return true;
}

} // namespace

void TDades::prepararDiaViu()
{
    connect(m_liveDay.get(), &LiveDay::changed, this, &TDades::diaryHeard);
    m_conAgenda->onAttached = [this](fb::Attachment &att, const fb::ConnectParams &params) {
        ampliarBaseDades(att, params, m_conAgenda->usesEmbedded());
        try {
            vz::identificarAutor(att, UsuariAutor, NomEquip);
        } catch (const fb::DbError &) {
            // The history then names the engine's account and address.
        }
        try {
            if (LiveDay::hasTriggers(att))
                m_liveDay->start(params);
        } catch (const fb::DbError &) {
            // Without the triggers the day is read at each load, as it always was.
        }
    };
    m_conAgenda->onDetaching = [this] { m_liveDay->stop(); };
    // A line or comment that was being typed when a change came is read again once left.
    for (LocalTable *t : { csDiari.get(), csComentaris.get() }) {
        connect(t, &LocalTable::editFinished, this, [this] {
            if (m_refreshPending)
                QMetaObject::invokeMethod(this, &TDades::refreshDay, Qt::QueuedConnection);
        });
    }
}

void TDades::diaryHeard(int user)
{
    if (user == m_usuariCarregat)
        refreshDay();
    emit diaryChanged(user);
}

void TDades::refreshDay()
{
    m_refreshPending = false;
    // What failed to save goes first, while the server answers: the read then shows it stored.
    if (hiHaNoDesats() && !hiHaFinestraModal())
        desarPendents(true);
    // Nothing to follow before a load, nor while one runs; a closed connection (a restore
    // under way) is not opened again from here.
    if (Carregant || !m_diaCarregat.isValid() || !csDiari->isOpen() || !csComentaris->isOpen()
        || !m_conAgenda->isOpen())
        return;
    QMap<QTime, QVariantList> linies;
    QVariantList comentaris;
    // On a thread of its own, given up quietly when the server does not answer. After a server
    // restart the watch is back before this connection knows it lost its attachment: the read
    // that meets the loss is made once more on a new one, since what was stored meanwhile is
    // heard of only now.
    Connexio *con = m_conAgenda.get();
    const int usuari = m_usuariCarregat;
    const QDate dia = m_diaCarregat;
    for (int intent = 0;; ++intent) {
        try {
            std::tie(linies, comentaris)
                = ambEspera<std::pair<QMap<QTime, QVariantList>, QVariantList>>(
                    *con,
                    [con, usuari, dia] {
                        std::pair<QMap<QTime, QVariantList>, QVariantList> llegit;
                        fb::Attachment &att = con->attachment();
                        auto tr = att.begin(true);
                        auto cur = att.prepare(kLiniesDia).open(*tr, { usuari, dia });
                        while (cur->next()) {
                            const QTime hora = cur->value(0).toTime();
                            llegit.first.insert(
                                hora, linia(hora, cur->value(1), cur->value(2), cur->value(3)));
                        }
                        cur = att.prepare(kComentarisDia).open(*tr, { usuari, dia });
                        if (cur->next())
                            llegit.second = { cur->value(0).toString(), cur->value(1).toString(),
                                esSi(cur->value(2)), esSi(cur->value(3)) };
                        cur.reset();
                        tr->commit();
                        return llegit;
                    },
                    Espera::Silenciosa);
            break;
        } catch (const fb::DbError &e) {
            if (intent == 0 && e.isConnectionLost())
                continue;
            return; // the next load or save reads again and says what is wrong
        }
    }

    bool pendent = false;
    LocalTable &t = *csDiari;
    // A box open over the day (an alarm notice) may hold a line by its place: new lines wait.
    const bool liniesFixes = hiHaFinestraModal();
    // A row deleted elsewhere leaves its line empty.
    QMap<QTime, QVariantList> totes = linies;
    for (auto it = m_liniesCarregades.cbegin(); it != m_liniesCarregades.cend(); ++it) {
        if (!totes.contains(it.key()))
            totes.insert(it.key(), linia(it.key()));
    }
    for (auto it = totes.cbegin(); it != totes.cend(); ++it) {
        const int row = t.locate(kHora, it.key());
        if ((row >= 0 && row == t.editRow()) || (row < 0 && liniesFixes)) {
            pendent = true; // what is typed stays; its save compares with what was loaded
            continue;
        }
        if (m_liniesNoDesades.contains(it.key()))
            continue; // what failed to save stays until it is stored or given up

        if (row < 0)
            t.insertStoredRow(it.value());
        else if (!igual(t, row, it.value()))
            t.setStoredRow(row, it.value());
        if (linies.contains(it.key()))
            m_liniesCarregades.insert(it.key(),
                { it.value().value(1).toString(), it.value().value(2).toInt(),
                    it.value().value(3).toBool() });
        else
            m_liniesCarregades.remove(it.key());
    }

    LocalTable &c = *csComentaris;
    if (comentaris.isEmpty())
        comentaris = { QString(), QString(), false, false };
    if (c.isEditing()) {
        // A field left as loaded (the second comment has no box on screen) takes the new
        // value; the one being changed waits until the comment is left.
        pendent = true;
        for (int i = 0; i < 4; ++i) {
            const QVariant carregat = i < 2 ? QVariant(m_comentarisCarregats.com[i])
                                            : QVariant(m_comentarisCarregats.avis[i - 2]);
            if (c.value(0, i) == carregat && c.value(0, i) != comentaris[i]) {
                c.setValue(0, i, comentaris[i]);
                if (i < 2)
                    m_comentarisCarregats.com[i] = comentaris[i].toString();
                else
                    m_comentarisCarregats.avis[i - 2] = comentaris[i].toBool();
            }
        }
    } else if (c.rowCount() > 0 && !m_comentarisNoDesats) {
        if (!igual(c, 0, comentaris))
            c.setStoredRow(0, comentaris);
        for (int i = 0; i < 2; ++i) {
            m_comentarisCarregats.com[i] = comentaris[i].toString();
            m_comentarisCarregats.avis[i] = comentaris[2 + i].toBool();
        }
    }
    m_refreshPending = pendent;
}

} // namespace vz
