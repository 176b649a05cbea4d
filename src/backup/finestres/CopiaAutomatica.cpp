/*
 * Runs the scheduled backup at login on a worker thread and shows its progress and outcome in the
 * main window's status bar. iniciar decides whether a backup is due and warns when one is overdue.
 * comencar starts the worker with copies of the settings it needs. A 200 ms timer (seguir) then
 * copies the progress counters into the bar; once the worker has set m_fet, seguir joins it and
 * shows the result. The window and the worker share only m_progres and, after m_fet, m_resultat.
 * aturarEnCurs and the destructor stop the worker through m_progres.aturar and wait for it.
 */
#include "backup/finestres/CopiaAutomatica.h"

#include "core/Clock.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"

#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>

namespace vz {

namespace {

QStringList textos()
{
    return llegirTextos(QStringLiteral("CopiaSeg"),
        { QStringLiteral("Auto0"), QStringLiteral("Auto1"), QStringLiteral("Auto2"),
            QStringLiteral("Auto3"), QStringLiteral("Auto4"), QStringLiteral("Auto14") });
}

} // namespace

CopiaAutomatica *CopiaAutomatica::iniciar(TDades &dades, QMainWindow &principal)
{
    // A later login of the same run finds the one of the first: one backup at a time, and one
    // place at the foot of the window.
    auto *c = principal.findChild<CopiaAutomatica *>(QString(), Qt::FindDirectChildrenOnly);
    // One already running is returned as it is, with no second start.
    if (c && c->enCurs())
        return c;
    // Empty credentials are enough to tell whether the database is local; backups run only for a
    // local one.
    const BaseDades bd = BaseDades::delsAjustos(dades.FitxerIni, {}, {});
    if (!bd.local())
        return nullptr;
    const AjustosCopia a = llegirAjustosCopia(dades.FitxerIni);
    const QDate avui = currentDate();
    if (copiaEndarrerida(a, avui)) {
        const QStringList t = textos();
        const QString des = (a.darreraData.isValid() ? a.darreraData.date() : a.primerIntent)
                                .toString(QStringLiteral("dd/MM/yyyy"));
        // When a backup was made before, Auto3 gets its date and twice the interval (a 7-day
        // interval shows 14). When none was ever made, Auto4 gets the date of the first attempt.
        QString text = a.darreraData.isValid() ? t.value(3).arg(des).arg(2 * a.cadaDies)
                                               : t.value(4).arg(des);
        if (!a.darrerError.isEmpty())
            text += u'\n' + a.darrerError;
        MissatgeAtencio(text);
    }
    if (!copiaPendent(a, avui))
        return nullptr;
    // An earlier object that has finished is reused, so the label and bar are not added a second
    // time.
    if (!c)
        c = new CopiaAutomatica(dades, principal);
    c->comencar();
    return c;
}

CopiaAutomatica::CopiaAutomatica(TDades &dades, QMainWindow &principal)
    : QObject(&principal)
    , m_dades(dades)
    , Textos(textos())
{
    setObjectName(QStringLiteral("CopiaAutomatica"));
    lbCopiaAuto = new QLabel(&principal);
    lbCopiaAuto->setObjectName(QStringLiteral("lbCopiaAuto"));
    lbCopiaAuto->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pbCopiaAuto = new QProgressBar(&principal);
    pbCopiaAuto->setObjectName(QStringLiteral("pbCopiaAuto"));
    pbCopiaAuto->setMaximumWidth(160);
    principal.statusBar()->addWidget(lbCopiaAuto, 1);
    principal.statusBar()->addPermanentWidget(pbCopiaAuto);
    m_barra = principal.statusBar();
    m_tic.setInterval(200);
    connect(&m_tic, &QTimer::timeout, this, &CopiaAutomatica::seguir);
}

void CopiaAutomatica::aturarEnCurs(QMainWindow &principal)
{
    auto *c = principal.findChild<CopiaAutomatica *>(QString(), Qt::FindDirectChildrenOnly);
    // Returns at once when nothing is running, so calling it while closing costs nothing.
    if (!c || !c->m_tic.isActive())
        return;
    c->m_progres.aturar = true;
    QProgressDialog box;
    box.setObjectName(QStringLiteral("dlgAturantCopia"));
    box.setWindowTitle(c->Textos.value(0));
    box.setLabelText(c->Textos.value(5));
    box.setCancelButton(nullptr);
    // A range of 0 to 0 shows a busy indicator; without a cancel button the user can only wait.
    box.setRange(0, 0);
    box.setMinimumDuration(0);
    box.show();
    // Ended by its own tick, which joins the worker and reports.
    QEventLoop loop;
    // The loop excludes only user input, so the timer still fires and seguir joins the worker and
    // emits acabada, which quits the loop.
    connect(c, &CopiaAutomatica::acabada, &loop, &QEventLoop::quit);
    if (c->m_tic.isActive())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

CopiaAutomatica::~CopiaAutomatica()
{
    // The worker sees the flag at its next block; joining prevents the thread from outliving the
    // object it writes into.
    m_progres.aturar = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CopiaAutomatica::comencar()
{
    // Clears the red style and tooltip that a previous failure left on the label.
    lbCopiaAuto->setStyleSheet(QString());
    lbCopiaAuto->setToolTip(QString());
    lbCopiaAuto->setText(Textos.value(0));
    m_barra->show();
    lbCopiaAuto->show();
    pbCopiaAuto->setRange(0, 0);
    pbCopiaAuto->show();
    const BaseDades bd = BaseDades::delsAjustos(
        m_dades.FitxerIni, m_dades.usuariBaseDades(), m_dades.contrasenyaBaseDades());
    const QString ini = m_dades.FitxerIni;
    const QDateTime ara = currentDateTime();
    m_fet = false;
    m_progres.aturar = false;
    // The settings are captured by value, so the worker never reads m_dades. m_resultat is read
    // only after m_fet is set and the thread has been joined.
    m_thread = std::thread([this, bd, ini, ara] {
        m_resultat = ferCopiaProgramada(bd, ini, ara, &m_progres);
        m_fet = true;
    });
    m_tic.start();
}

void CopiaAutomatica::seguir()
{
    const qint64 total = m_progres.total.load();
    if (total > 0) {
        pbCopiaAuto->setRange(0, 1000);
        // Per mille, to stay within int for large databases: for example 250 MB done of 1000 MB
        // gives 250.
        pbCopiaAuto->setValue(int(m_progres.fet.load() * 1000 / total));
    }
    if (!m_fet)
        return;
    m_tic.stop();
    m_thread.join();
    pbCopiaAuto->hide();
    switch (m_resultat.estat) {
    case EstatCopia::Feta:
        lbCopiaAuto->setText(Textos.value(1).arg(QDir::toNativeSeparators(m_resultat.fitxer)));
        // After 15 seconds the whole status bar is hidden, taking the success message with it.
        QTimer::singleShot(15000, m_barra, &QStatusBar::hide);
        break;
    case EstatCopia::Fallada:
        // Stays until the next attempt: a backup that did not happen must not go unnoticed.
        lbCopiaAuto->setStyleSheet(QStringLiteral("color: #b00000;"));
        // Only the first line fits the status bar; the full error stays in the tooltip.
        lbCopiaAuto->setText(Textos.value(2).arg(m_resultat.error.section(u'\n', 0, 0)));
        lbCopiaAuto->setToolTip(m_resultat.error);
        break;
    case EstatCopia::NoCal:
        m_barra->hide();
        break;
    }
    emit acabada();
}

} // namespace vz
