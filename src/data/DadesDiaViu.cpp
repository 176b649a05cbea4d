// The day on show follows what other desktops store: the connection's triggers and event
// watch (LiveDay), and the merge of a fresh read into the day book.

#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/DiariCamps.h"
#include "data/Ampliacions.h"
#include "data/LiveDay.h"
#include "data/LocalTable.h"
#include "data/fb/FbDatabase.h"

#include <QApplication>
#include <QMap>
#include <QTime>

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
    return {hora, nota.toString(), color.toInt(), esSi(avis)};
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
            if (LiveDay::hasTriggers(att))
                m_liveDay->start(params);
        } catch (const fb::DbError &) {
            // Without the triggers the day is read at each load, as it always was.
        }
    };
    m_conAgenda->onDetaching = [this] { m_liveDay->stop(); };
    // A line or comment that was being typed when a change came is read again once left.
    for (LocalTable *t : {csDiari.get(), csComentaris.get()}) {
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
    // Nothing to follow before a load, nor while one runs; a closed connection (a restore
    // under way) is not opened again from here.
    if (Carregant || !m_diaCarregat.isValid() || !csDiari->isOpen() || !csComentaris->isOpen()
        || !m_conAgenda->isOpen())
        return;
    QMap<QTime, QVariantList> linies;
    QVariantList comentaris;
    // After a server restart the watch is back before this connection knows it lost its
    // attachment: the read that meets the loss is made once more on a new one, since what was
    // stored meanwhile is heard of only now.
    for (int intent = 0;; ++intent) {
        linies.clear();
        comentaris.clear();
        try {
            fb::Attachment &att = m_conAgenda->attachment();
            auto tr = att.begin(true);
            auto cur = att.prepare(kLiniesDia).open(*tr, {m_usuariCarregat, m_diaCarregat});
            while (cur->next()) {
                const QTime hora = cur->value(0).toTime();
                linies.insert(hora, linia(hora, cur->value(1), cur->value(2), cur->value(3)));
            }
            cur = att.prepare(kComentarisDia).open(*tr, {m_usuariCarregat, m_diaCarregat});
            if (cur->next())
                comentaris = {cur->value(0).toString(), cur->value(1).toString(),
                              esSi(cur->value(2)), esSi(cur->value(3))};
            cur.reset();
            tr->commit();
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
    const bool liniesFixes = QApplication::activeModalWidget() != nullptr;
    // A row deleted elsewhere leaves its line empty.
    QMap<QTime, QVariantList> totes = linies;
    for (auto it = m_notesCarregades.cbegin(); it != m_notesCarregades.cend(); ++it) {
        if (!totes.contains(it.key()))
            totes.insert(it.key(), linia(it.key()));
    }
    for (auto it = totes.cbegin(); it != totes.cend(); ++it) {
        const int row = t.locate(kHora, it.key());
        if ((row >= 0 && row == t.editRow()) || (row < 0 && liniesFixes)) {
            pendent = true; // what is typed stays; its save compares with what was loaded
            continue;
        }
        if (row < 0)
            t.insertStoredRow(it.value());
        else if (!igual(t, row, it.value()))
            t.setStoredRow(row, it.value());
        if (linies.contains(it.key()))
            m_notesCarregades.insert(it.key(), it.value().value(1).toString());
        else
            m_notesCarregades.remove(it.key());
    }

    LocalTable &c = *csComentaris;
    if (comentaris.isEmpty())
        comentaris = {QString(), QString(), false, false};
    if (c.isEditing()) {
        // A text left as loaded (the second comment has no box on screen) takes the new one;
        // the one being typed, and the alarm flags, wait until the comment is left.
        pendent = true;
        for (int i = 0; i < 2; ++i) {
            const QString local = c.value(0, i).toString();
            if (local == m_comentarisCarregats[i] && local != comentaris[i].toString()) {
                c.setValue(0, i, comentaris[i]);
                m_comentarisCarregats[i] = comentaris[i].toString();
            }
        }
    } else if (c.rowCount() > 0) {
        if (!igual(c, 0, comentaris))
            c.setStoredRow(0, comentaris);
        m_comentarisCarregats[0] = comentaris[0].toString();
        m_comentarisCarregats[1] = comentaris[1].toString();
    }
    m_refreshPending = pendent;
}

} // namespace vz
