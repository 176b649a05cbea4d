// Saving a day-book line or the day's comments back to the database. The re-read and the write
// share one transaction, and the write names what was read: when another desktop wrote the row
// in between, nothing is written and the save starts over from a fresh read.

#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/EsperaServidor.h"
#include "data/diari/DiariCamps.h"
#include "data/diari/Historial.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"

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
    explicit PausaAvisos(QTimer &timer)
        : m_timer(timer)
        , m_actiu(timer.isActive())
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
    Preguntes(TDades &dades, int primer)
        : m_dades(dades)
        , m_primer(primer)
    { }

    // The answer given for `textBd`, or none yet.
    std::optional<bool> resposta(const QString &textBd) const
    {
        for (const auto &[text, si] : m_respostes) {
            if (text == textBd)
                return si;
        }
        return std::nullopt;
    }
    const QList<std::pair<QString, bool>> &respostes() const { return m_respostes; }
    // `autor`: who stored that text and when, as the history tells; empty when unknown.
    bool preguntar(const QString &textBd, const QString &autor = {})
    {
        const QString qui = autor.isEmpty() ? QString() : kCrLf + u'(' + autor + u')';
        const bool si = DemanarContinuar(m_dades.Missatges.value(m_primer) + kCrLf + textBd + qui
            + kCrLf + m_dades.Missatges.value(m_primer + 1));
        m_respostes.append({ textBd, si });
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

// What a round left for the user: texts of other desktops to ask about (which one, text).
// The round holds no transaction by then; the next round reads again.
using PerPreguntar = QList<std::pair<int, QString>>;

// Runs `ronda` until it completes, asking in between what a round left to ask. A round throws
// Represa (or the engine's write conflict) to start over from a fresh read; a connection found
// cut (a server restart) is attached again once, and since every round reads first, a write
// that did reach the database is not made twice. Any other failure ends the save.
template <typename Ronda, typename Preguntar>
void repetirFinsDesar(Ronda ronda, Preguntar preguntar)
{
    bool reconnectat = false;
    for (int intent = 1;; ++intent) {
        try {
            const PerPreguntar pendents = ronda();
            if (pendents.isEmpty())
                return;
            for (const auto &[quin, text] : pendents)
                preguntar(quin, text);
        } catch (const Represa &) {
            if (intent >= kIntents)
                throw fb::DbError(QStringLiteral("Another user keeps changing this entry; "
                                                 "it was not stored."),
                    0, 0);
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

bool esSi(const QVariant &value)
{
    return value.toString() == QLatin1String("S");
}

using Respostes = QList<std::pair<QString, bool>>;

std::optional<bool> resposta(const Respostes &respostes, const QString &textBd)
{
    for (const auto &[text, si] : respostes) {
        if (text == textBd)
            return si;
    }
    return std::nullopt;
}

} // namespace

void TDades::csDiariBeforePost(LocalTable &table, int row)
{
    if (Carregant)
        return;
    const PausaAvisos pausa(Timer1);
    const QTime hora = table.value(row, kHora).toTime();
    const LiniaDia local { table.value(row, kNota).toString(), table.value(row, kColor).toInt(),
        table.value(row, kAvis).toBool() };
    // Told which characters cannot be kept; the line keeps the typed text to correct it.
    if (!TextDesable(local.nota)) {
        marcarNoDesat(&hora, true);
        return;
    }

    const int usuari = m_diaCarregat.isValid() ? m_usuariCarregat : UsuariVist;
    const QDate dia = m_diaCarregat.isValid() ? m_diaCarregat : DiaActiu;
    LiniaDia guardada;
    try {
        // A slot without a row was loaded as the empty line.
        guardada = DesarLinia(
            usuari, dia, hora, local, m_liniesCarregades.value(hora), m_reintentSilencios);
    } catch (const fb::DbError &e) {
        // The line keeps what was typed, marked as not saved, and is saved again later.
        marcarNoDesat(&hora, true);
        if (!m_desantPendents || classificar(e) == ErrorBD::Altre)
            RecError(e, row);
        return;
    }
    table.setValue(row, kNota, guardada.nota);
    table.setValue(row, kColor, guardada.color);
    table.setValue(row, kAvis, guardada.avis);
    m_liniesCarregades.insert(hora, guardada);
    marcarNoDesat(&hora, false);
}

bool TDades::PotEditarDiari(int usuari) const
{
    return sdVisUs->isOpen() && sdVisUs->locate(QStringLiteral("Codi"), usuari) >= 0;
}

TDades::LiniaDia TDades::DesarLinia(int usuari, const QDate &dia, const QTime &hora,
    const LiniaDia &local, const LiniaDia &carregada, bool silenci)
{
    const PausaAvisos pausa(Timer1);
    Preguntes preguntes(*this, 2);
    LiniaDia guardada = local;
    Connexio *con = m_conAgenda.get();
    const Espera espera = silenci ? Espera::Silenciosa : Espera::AmbCaixa;
    struct Ronda
    {
        PerPreguntar pendents;
        LiniaDia guardada;
    };
    repetirFinsDesar(
        [&]() -> PerPreguntar {
            // On a thread of its own: it reaches nothing of this frame.
            const Respostes respostes = preguntes.respostes();
            const Ronda r = ambEspera<Ronda>(
                *con,
                [=]() -> Ronda {
                    fb::Attachment &att = con->attachment();
                    auto tr = att.begin(false);
                    auto cur = att.prepare(kLlegirLinia).open(*tr, { usuari, dia, hora });
                    if (!cur->next()) {
                        cur.reset();
                        // A line is added even when its note is empty.
                        att.prepare(kAfegirLinia)
                            .execute(*tr,
                                { usuari, dia, hora, local.nota, local.color, sN(local.avis) });
                        tr->commit();
                        return { {}, local };
                    }
                    const QVariant notaBd = cur->value(0);
                    const QVariant colorBd = cur->value(1);
                    const QVariant avisBd = cur->value(2);
                    cur.reset();
                    const LiniaDia bd { notaBd.toString(), colorBd.toInt(), esSi(avisBd) };

                    // Only what this desktop changed since the load is written; the rest stays
                    // as the database holds it now.
                    LiniaDia nova = bd;
                    if (local.color != carregada.color)
                        nova.color = local.color;
                    if (local.avis != carregada.avis)
                        nova.avis = local.avis;
                    if (local.nota != carregada.nota) {
                        nova.nota = local.nota;
                        // Only a text that another desktop stored since the load is worth a
                        // question.
                        if (bd.nota != local.nota && !bd.nota.isEmpty()
                            && bd.nota != carregada.nota) {
                            const std::optional<bool> si = resposta(respostes, bd.nota);
                            if (!si) {
                                tr->rollback(); // nothing held while the user thinks
                                return { { { 0, bd.nota } }, {} };
                            }
                            // After a "no" the other note stays, with this line's colour and
                            // alarm.
                            if (!*si)
                                nova.nota = bd.nota;
                        }
                    }
                    if (nova == bd && !notaBd.isNull() && !colorBd.isNull() && !avisBd.isNull()) {
                        tr->commit();
                        return { {}, bd };
                    }
                    if (att.prepare(kCanviarLinia)
                            .execute(*tr,
                                { nova.nota, nova.color, sN(nova.avis), usuari, dia, hora, notaBd,
                                    colorBd, avisBd })
                        != 1)
                        throw Represa {};
                    tr->commit();
                    return { {}, nova };
                },
                espera);
            if (r.pendents.isEmpty())
                guardada = r.guardada;
            return r.pendents;
        },
        [&](int, const QString &text) {
            preguntes.preguntar(text, autorDelText(*this, usuari, dia, kCampLinia, hora, text));
        });
    return guardada;
}

void TDades::csComentarisBeforePost(LocalTable &table, int row)
{
    if (Carregant)
        return;
    const PausaAvisos pausa(Timer1);
    ComentarisDia local;
    local.com[0] = table.value(row, kCom1).toString();
    local.com[1] = table.value(row, kCom2).toString();
    local.avis[0] = table.value(row, kAvis1).toBool();
    local.avis[1] = table.value(row, kAvis2).toBool();
    if (!TextDesable(local.com[0] + local.com[1])) {
        marcarNoDesat(nullptr, true);
        return;
    }

    const int usuari = m_diaCarregat.isValid() ? m_usuariCarregat : UsuariVist;
    const QDate dia = m_diaCarregat.isValid() ? m_diaCarregat : DiaActiu;
    const ComentarisDia carregats = m_comentarisCarregats;
    std::array<Preguntes, 2> preguntes { Preguntes(*this, 4), Preguntes(*this, 4) };
    ComentarisDia guardats = local;
    Connexio *con = m_conAgenda.get();
    const Espera espera = m_reintentSilencios ? Espera::Silenciosa : Espera::AmbCaixa;
    struct Ronda
    {
        PerPreguntar pendents;
        ComentarisDia guardats;
    };
    try {
        repetirFinsDesar(
            [&]() -> PerPreguntar {
                const std::array<Respostes, 2> respostes { preguntes[0].respostes(),
                    preguntes[1].respostes() };
                const Ronda r = ambEspera<Ronda>(
                    *con,
                    [=]() -> Ronda {
                        fb::Attachment &att = con->attachment();
                        auto tr = att.begin(false);
                        auto cur = att.prepare(kLlegirComentaris).open(*tr, { usuari, dia });
                        const bool hiHaFila = cur->next();
                        QVariantList fila(4);
                        for (int i = 0; hiHaFila && i < 4; ++i)
                            fila[i] = cur->value(i);
                        cur.reset();
                        ComentarisDia bd;
                        for (int i = 0; i < 2; ++i) {
                            bd.com[i] = fila[i].toString();
                            bd.avis[i] = esSi(fila[2 + i]);
                        }

                        // Every text changed on both desktops since the load must be allowed: a
                        // "no" to one is never undone by a "yes" to the other.
                        PerPreguntar pendents;
                        bool rebutjat = false;
                        for (int i = 0; i < 2; ++i) {
                            if (local.com[i] == carregats.com[i] || bd.com[i] == local.com[i]
                                || bd.com[i].isEmpty() || bd.com[i] == carregats.com[i])
                                continue;
                            const std::optional<bool> si = resposta(respostes[i], bd.com[i]);
                            if (!si)
                                pendents.append({ i, bd.com[i] });
                            else
                                rebutjat = rebutjat || !*si;
                        }
                        if (!pendents.isEmpty()) {
                            tr->rollback(); // nothing held while the user thinks
                            return { pendents, {} };
                        }

                        if (!hiHaFila) {
                            if (!(local.com[0].isEmpty() && local.com[1].isEmpty() && !local.avis[0]
                                    && !local.avis[1]))
                                att.prepare(kAfegirComentaris)
                                    .execute(*tr,
                                        { usuari, dia, local.com[0], local.com[1],
                                            sN(local.avis[0]), sN(local.avis[1]) });
                            tr->commit();
                            return { {}, local };
                        }
                        // What this desktop changed since the load, over what the database holds
                        // now. A changed alarm flag alone never overwrites texts the user declined
                        // to replace.
                        ComentarisDia nous = bd;
                        bool igual = true;
                        for (int i = 0; i < 2; ++i) {
                            if (!rebutjat && local.com[i] != carregats.com[i])
                                nous.com[i] = local.com[i];
                            if (local.avis[i] != carregats.avis[i])
                                nous.avis[i] = local.avis[i];
                            igual = igual && nous.com[i] == bd.com[i] && nous.avis[i] == bd.avis[i]
                                && !fila[i].isNull() && !fila[2 + i].isNull();
                        }
                        if (!igual
                            && att.prepare(kCanviarComentaris)
                                    .execute(*tr,
                                        { nous.com[0], nous.com[1], sN(nous.avis[0]),
                                            sN(nous.avis[1]), usuari, dia, fila[0], fila[1],
                                            fila[2], fila[3] })
                                != 1)
                            throw Represa {};
                        tr->commit();
                        return { {}, nous };
                    },
                    espera);
                if (r.pendents.isEmpty())
                    guardats = r.guardats;
                return r.pendents;
            },
            [&](int quin, const QString &text) {
                preguntes[quin].preguntar(text,
                    autorDelText(*this, usuari, dia, quin == 0 ? kCampComentari1 : kCampComentari2,
                        {}, text));
            });
    } catch (const fb::DbError &e) {
        marcarNoDesat(nullptr, true);
        if (!m_desantPendents || classificar(e) == ErrorBD::Altre)
            RecError(e, row);
        return;
    }
    table.setValue(row, kCom1, guardats.com[0]);
    table.setValue(row, kCom2, guardats.com[1]);
    table.setValue(row, kAvis1, guardats.avis[0]);
    table.setValue(row, kAvis2, guardats.avis[1]);
    m_comentarisCarregats = guardats;
    marcarNoDesat(nullptr, false);
}

} // namespace vz
