// Saving a day-book line or the day's comments back to the database. The re-read and the write
// share one transaction, and the write names what was read: when another desktop wrote the row
// in between, nothing is written and the save starts over from a fresh read.

#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/DiariCamps.h"
#include "data/LocalTable.h"
#include "data/fb/FbDatabase.h"

#include <QTime>

#include <array>
#include <optional>

namespace vz {

namespace {

using namespace diari;

const QString kCrLf = QStringLiteral("\r\n");

const QString kLlegirLinia = QStringLiteral(
    R"(select "Nota", "Color", "Avis" from "Diari" where "Usuari" = ? and "Dia" = ? and "Hora" = ?)");
const QString kAfegirLinia = QStringLiteral(
    R"(insert into "Diari" ("Usuari", "Dia", "Hora", "Nota", "Color", "Avis") values (?, ?, ?, ?, ?, ?))");
const QString kCanviarLinia = QStringLiteral(
    R"(update "Diari" set "Nota" = ?, "Color" = ?, "Avis" = ? where "Usuari" = ? and "Dia" = ? and "Hora" = ?)"
    R"( and "Nota" is not distinct from ? and "Color" is not distinct from ? and "Avis" is not distinct from ?)");
const QString kLlegirComentaris = QStringLiteral(
    R"(select "Com1", "Com2", "Avis1", "Avis2" from "Cometaris" where "Usuari" = ? and "Dia" = ?)");
const QString kAfegirComentaris = QStringLiteral(
    R"(insert into "Cometaris" ("Usuari", "Dia", "Com1", "Com2", "Avis1", "Avis2") values (?, ?, ?, ?, ?, ?))");
const QString kCanviarComentaris = QStringLiteral(
    R"(update "Cometaris" set "Com1" = ?, "Com2" = ?, "Avis1" = ?, "Avis2" = ? where "Usuari" = ? and "Dia" = ?)"
    R"( and "Com1" is not distinct from ? and "Com2" is not distinct from ?)"
    R"( and "Avis1" is not distinct from ? and "Avis2" is not distinct from ?)");

// Rounds of read and write before giving up when other desktops keep writing the same row.
constexpr int kIntents = 50;

QString sN(bool value)
{
    return value ? QStringLiteral("S") : QStringLiteral("N");
}

// The alarm check waits while a line or comment is saved: the question and a refusal's message
// run event loops of their own, and a notice there would post or cancel the line that is half
// way through its save.
class PausaAvisos
{
public:
    explicit PausaAvisos(QTimer &timer) : m_timer(timer), m_actiu(timer.isActive())
    {
        m_timer.stop();
    }
    ~PausaAvisos()
    {
        if (m_actiu)
            m_timer.start();
    }

private:
    QTimer &m_timer;
    bool m_actiu;
};

// The question before overwriting another desktop's text. An answer holds for that text only:
// when the database holds yet another text at the next read, the user is asked again.
class Preguntes
{
public:
    Preguntes(TDades &dades, int primer) : m_dades(dades), m_primer(primer) {}

    // The answer given for `textBd`, or none yet.
    std::optional<bool> resposta(const QString &textBd) const
    {
        for (const auto &[text, si] : m_respostes) {
            if (text == textBd)
                return si;
        }
        return std::nullopt;
    }
    bool preguntar(const QString &textBd)
    {
        const bool si = DemanarContinuar(m_dades.Missatges.value(m_primer) + kCrLf + textBd + kCrLf
                                         + m_dades.Missatges.value(m_primer + 1));
        m_respostes.append({textBd, si});
        return si;
    }

private:
    TDades &m_dades;
    int m_primer;
    QList<std::pair<QString, bool>> m_respostes;
};

// Ends a round: the write found the row changed, or met another transaction's write.
struct Represa
{
};

// Runs `ronda` until it completes. A round throws Represa (or the engine's write conflict) to
// start over from a fresh read; a connection found cut (a server restart) is attached again
// once, and since every round reads first, a write that did reach the database is not made
// twice. Any other failure ends the save.
template <typename Ronda>
void repetirFinsDesar(Ronda ronda)
{
    bool reconnectat = false;
    for (int intent = 1;; ++intent) {
        try {
            ronda();
            return;
        } catch (const Represa &) {
            if (intent >= kIntents)
                throw fb::DbError(QStringLiteral("Another user keeps changing this entry; "
                                                 "it was not stored."), 0, 0);
        } catch (const fb::DbError &e) {
            if (e.isConnectionLost() && !reconnectat) {
                reconnectat = true;
                continue;
            }
            if (!e.isWriteConflict() || intent >= kIntents)
                throw;
        }
    }
}

} // namespace

void TDades::csDiariBeforePost(LocalTable &table, int row)
{
    if (Carregant)
        return;
    const PausaAvisos pausa(Timer1);
    const QTime hora = table.value(row, kHora).toTime();
    const QString nota = table.value(row, kNota).toString();
    const int color = table.value(row, kColor).toInt();
    const QString avis = sN(table.value(row, kAvis).toBool());
    // Told which characters cannot be kept; the line keeps the typed text to correct it.
    if (!TextDesable(nota))
        return;

    const int usuari = m_diaCarregat.isValid() ? m_usuariCarregat : UsuariVist;
    const QDate dia = m_diaCarregat.isValid() ? m_diaCarregat : DiaActiu;
    const QString carregada = m_notesCarregades.value(hora);
    Preguntes preguntes(*this, 2);
    QString guardada = nota;
    try {
        repetirFinsDesar([&] {
            fb::Attachment &att = ConAgenda().attachment();
            auto tr = att.begin(false);
            auto cur = att.prepare(kLlegirLinia).open(*tr, {usuari, dia, hora});
            if (!cur->next()) {
                cur.reset();
                // A line is added even when its note is empty.
                att.prepare(kAfegirLinia).execute(*tr, {usuari, dia, hora, nota, color, avis});
                tr->commit();
                guardada = nota;
                return;
            }
            const QVariant notaBd = cur->value(0);
            const QVariant colorBd = cur->value(1);
            const QVariant avisBd = cur->value(2);
            cur.reset();
            const QString textBd = notaBd.toString();

            QString notaNova = nota;
            // Only a text that another desktop stored since the load is worth a question.
            if (textBd != nota && !textBd.isEmpty() && textBd != carregada) {
                const std::optional<bool> si = preguntes.resposta(textBd);
                if (!si) {
                    tr->rollback(); // nothing held while the user thinks
                    preguntes.preguntar(textBd);
                    throw Represa{};
                }
                // After a "no" the other note stays, with this line's colour and alarm.
                if (!*si)
                    notaNova = textBd;
            }
            if (notaNova == textBd && !notaBd.isNull() && colorBd == QVariant(color)
                && avisBd.toString() == avis) {
                tr->commit();
                guardada = textBd;
                return;
            }
            if (att.prepare(kCanviarLinia)
                    .execute(*tr, {notaNova, color, avis, usuari, dia, hora, notaBd, colorBd, avisBd})
                != 1)
                throw Represa{};
            tr->commit();
            guardada = notaNova;
        });
    } catch (const fb::DbError &e) {
        // The line keeps what was typed; its next post tries again.
        RecError(e, row);
        return;
    }
    table.setValue(row, kNota, guardada);
    m_notesCarregades.insert(hora, guardada);
}

void TDades::csComentarisBeforePost(LocalTable &table, int row)
{
    if (Carregant)
        return;
    const PausaAvisos pausa(Timer1);
    const std::array<QString, 2> local{table.value(row, kCom1).toString(),
                                       table.value(row, kCom2).toString()};
    const QString avis1 = sN(table.value(row, kAvis1).toBool());
    const QString avis2 = sN(table.value(row, kAvis2).toBool());
    if (!TextDesable(local[0] + local[1]))
        return;

    const int usuari = m_diaCarregat.isValid() ? m_usuariCarregat : UsuariVist;
    const QDate dia = m_diaCarregat.isValid() ? m_diaCarregat : DiaActiu;
    std::array<Preguntes, 2> preguntes{Preguntes(*this, 4), Preguntes(*this, 4)};
    std::array<QString, 2> guardats = local;
    try {
        repetirFinsDesar([&] {
            fb::Attachment &att = ConAgenda().attachment();
            auto tr = att.begin(false);
            auto cur = att.prepare(kLlegirComentaris).open(*tr, {usuari, dia});
            const bool hiHaFila = cur->next();
            QVariantList bd(4);
            for (int i = 0; hiHaFila && i < 4; ++i)
                bd[i] = cur->value(i);
            cur.reset();
            const std::array<QString, 2> textBd{bd[0].toString(), bd[1].toString()};

            // Every text changed elsewhere since the load must be allowed: a "no" to one is
            // never undone by a "yes" to the other.
            bool pendent = false;
            bool rebutjat = false;
            for (int i = 0; i < 2; ++i) {
                if (textBd[i] == local[i] || textBd[i].isEmpty() || textBd[i] == m_comentarisCarregats[i])
                    continue;
                std::optional<bool> si = preguntes[i].resposta(textBd[i]);
                if (!si) {
                    if (!pendent)
                        tr->rollback(); // nothing held while the user thinks
                    pendent = true;
                    si = preguntes[i].preguntar(textBd[i]);
                }
                rebutjat = rebutjat || !*si;
            }
            if (pendent)
                throw Represa{};

            // A changed alarm flag alone never overwrites texts the user declined to replace.
            const std::array<QString, 2> nous = rebutjat ? textBd : local;
            if (!hiHaFila) {
                if (nous[0].isEmpty() && nous[1].isEmpty() && avis1 == sN(false) && avis2 == sN(false)) {
                    tr->commit();
                } else {
                    att.prepare(kAfegirComentaris).execute(*tr, {usuari, dia, nous[0], nous[1], avis1, avis2});
                    tr->commit();
                }
                guardats = nous;
                return;
            }
            const bool igual = nous == textBd && !bd[0].isNull() && !bd[1].isNull()
                               && bd[2].toString() == avis1 && bd[3].toString() == avis2;
            if (!igual
                && att.prepare(kCanviarComentaris)
                           .execute(*tr, {nous[0], nous[1], avis1, avis2, usuari, dia, bd[0], bd[1], bd[2], bd[3]})
                       != 1)
                throw Represa{};
            tr->commit();
            guardats = nous;
        });
    } catch (const fb::DbError &e) {
        RecError(e, row);
        return;
    }
    table.setValue(row, kCom1, guardats[0]);
    table.setValue(row, kCom2, guardats[1]);
    m_comentarisCarregats[0] = guardats[0];
    m_comentarisCarregats[1] = guardats[1];
}

} // namespace vz
