// Lines and comments whose save failed: marked, saved again when the server answers, and never
// dropped by leaving the day without the user being told.

#include "core/Cp1252.h"
#include "core/UiHooks.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/diari/DiariCamps.h"
#include "data/tables/LocalTable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopedValueRollback>

#include <algorithm>

namespace vz {

namespace {

using namespace diari;

// How often a failed save is tried again in the background.
constexpr int kReintentMs = 3000;

} // namespace

void TDades::marcarNoDesat(const QTime *hora, bool noDesat)
{
    const bool abans = hora ? m_liniesNoDesades.contains(*hora) : m_comentarisNoDesats;
    if (abans == noDesat)
        return;
    if (!hora)
        m_comentarisNoDesats = noDesat;
    else if (noDesat)
        m_liniesNoDesades.insert(*hora);
    else
        m_liniesNoDesades.remove(*hora);
    if (!m_reintent.isActive() && hiHaNoDesats()) {
        m_reintent.setInterval(kReintentMs);
        m_reintent.start();
    } else if (!hiHaNoDesats()) {
        m_reintent.stop();
    }
    emit noDesatsChanged();
}

void TDades::oblidarNoDesats()
{
    if (!hiHaNoDesats())
        return;
    m_liniesNoDesades.clear();
    m_comentarisNoDesats = false;
    m_reintent.stop();
    emit noDesatsChanged();
}

void TDades::desarPendents(bool silenci)
{
    if (m_desantPendents || Carregant || !hiHaNoDesats() || !csDiari->isOpen()
        || !csComentaris->isOpen())
        return;
    // A background retry never posts what the user is typing, nor waits on a server that a
    // call given up still holds.
    if (silenci && (csDiari->isEditing() || csComentaris->isEditing() || m_conAgenda->ocupada()))
        return;
    const QScopedValueRollback<bool> desant(m_desantPendents, true);
    const QScopedValueRollback<bool> callat(m_reintentSilencios, silenci);
    QList<QTime> hores = m_liniesNoDesades.values();
    std::sort(hores.begin(), hores.end());
    for (const QTime &hora : hores) {
        const int row = csDiari->locate(kHora, hora);
        if (row < 0) {
            marcarNoDesat(&hora, false);
            continue;
        }
        // A text that cannot be stored waits for the user to correct it.
        if (row == csDiari->editRow() || !noCp1252(csDiari->value(row, kNota).toString()).isEmpty())
            continue;
        csDiari->edit(row);
        csDiari->post();
        // The server still does not answer: the others wait for the next try.
        if (m_liniesNoDesades.contains(hora))
            return;
    }
    if (m_comentarisNoDesats && !csComentaris->isEditing() && csComentaris->rowCount() > 0
        && noCp1252(
            csComentaris->value(0, kCom1).toString() + csComentaris->value(0, kCom2).toString())
               .isEmpty()) {
        csComentaris->edit(0);
        csComentaris->post();
    }
}

QString TDades::textNoDesats() const
{
    QStringList linies;
    QList<QTime> hores = m_liniesNoDesades.values();
    std::sort(hores.begin(), hores.end());
    for (const QTime &hora : hores) {
        const int row = csDiari->locate(kHora, hora);
        if (row >= 0)
            linies << hora.toString(QStringLiteral("hh:mm")) + u' '
                    + csDiari->value(row, kNota).toString();
    }
    if (m_comentarisNoDesats && csComentaris->rowCount() > 0) {
        for (const QString &camp : { kCom1, kCom2 }) {
            const QString text = csComentaris->value(0, camp).toString();
            if (!text.isEmpty())
                linies << text;
        }
    }
    return linies.join(u'\n');
}

bool TDades::potDeixarDia()
{
    if (!hiHaNoDesats())
        return true;
    desarPendents(false);
    while (hiHaNoDesats()) {
        // An ending program that can no longer ask keeps what it could not store on the
        // clipboard, the last place left for it.
        if (uiClosing()) {
            QGuiApplication::clipboard()->setText(textNoDesats());
            oblidarNoDesats();
            return true;
        }
        // Without windows to ask in, the day is not left.
        const UiHooks *ui = uiHooks();
        const UiHooks::Unsaved resposta
            = ui && ui->unsaved ? ui->unsaved(textNoDesats()) : UiHooks::Unsaved::Stay;
        switch (resposta) {
        case UiHooks::Unsaved::Retry:
            desarPendents(false);
            break;
        case UiHooks::Unsaved::Copy:
            QGuiApplication::clipboard()->setText(textNoDesats());
            oblidarNoDesats();
            return true;
        default:
            return false;
        }
    }
    return true;
}

void TDades::prepararNoDesats()
{
    connect(&m_reintent, &QTimer::timeout, this, [this] {
        // Not under a box: a question of the save would come over it.
        if (!hiHaFinestraModal())
            desarPendents(true);
    });
}

} // namespace vz
