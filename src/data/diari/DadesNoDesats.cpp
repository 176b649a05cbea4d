// Lines and comments whose save failed: marked, saved again when the server answers, and never
// dropped by leaving the day without the user being told.

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "core/ModalSeam.h"
#include "core/Cp1252.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/diari/DiariCamps.h"
#include "data/tables/LocalTable.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

namespace vz {

namespace {

using namespace diari;

// Answers of the box, as its buttons close it.
enum Resposta { kQuedarse = QDialog::Rejected, kReintentar = QDialog::Accepted, kCopiar = 2 };

// How often a failed save is tried again in the background.
constexpr int kReintentMs = 3000;

class TFrNoDesat : public QDialog
{
public:
    explicit TFrNoDesat(const QString &llista)
        : QDialog(finestraPrincipal(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                           | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("FrNoDesat"));
        const QStringList t = llegirTextos(QStringLiteral("Dades"),
                                           {QStringLiteral("Text19"), QStringLiteral("Text20"),
                                            QStringLiteral("Text21"), QStringLiteral("Text22"),
                                            QStringLiteral("Text23")});
        setWindowTitle(t.value(4));
        auto *label = new QLabel(t.value(0) + QStringLiteral("\n\n") + llista, this);
        label->setObjectName(QStringLiteral("Label1"));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *reintentar = new QPushButton(t.value(1), this);
        reintentar->setObjectName(QStringLiteral("BitBtn1"));
        auto *copiar = new QPushButton(t.value(2), this);
        copiar->setObjectName(QStringLiteral("BitBtn2"));
        auto *quedar = new QPushButton(t.value(3), this);
        quedar->setObjectName(QStringLiteral("BitBtn3"));
        connect(reintentar, &QPushButton::clicked, this, [this] { done(kReintentar); });
        connect(copiar, &QPushButton::clicked, this, [this] { done(kCopiar); });
        connect(quedar, &QPushButton::clicked, this, [this] { done(kQuedarse); });
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(reintentar);
        buttons->addWidget(copiar);
        buttons->addStretch(1);
        buttons->addWidget(quedar);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(label, 1);
        layout->addLayout(buttons);
        reintentar->setDefault(true);
        reintentar->setFocus();
    }
};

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
        && noCp1252(csComentaris->value(0, kCom1).toString() + csComentaris->value(0, kCom2).toString())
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
            linies << hora.toString(QStringLiteral("hh:mm")) + u' ' + csDiari->value(row, kNota).toString();
    }
    if (m_comentarisNoDesats && csComentaris->rowCount() > 0) {
        for (const QString &camp : {kCom1, kCom2}) {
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
        if (ModalSeam::closing()) {
            QGuiApplication::clipboard()->setText(textNoDesats());
            oblidarNoDesats();
            return true;
        }
        TFrNoDesat caixa(textNoDesats());
        switch (ModalSeam::exec(caixa)) {
        case kReintentar:
            desarPendents(false);
            break;
        case kCopiar:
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
        if (!QApplication::activeModalWidget())
            desarPendents(true);
    });
}

} // namespace vz
