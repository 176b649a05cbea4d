/*
 * Stores, reads and deletes a user's remembered password in QtKeychain, under one service name
 * built from the program folder. Reading is asynchronous and answers through a callback. Writing
 * and deleting go through executar, which spins the event loop until the job ends or the shared
 * wait limit passes.
 */
#include "users/ContrasenyaRecordada.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QTimer>

namespace vz {

namespace {

// Wait limit in milliseconds, shared by every blocking job; setEsperaMaxima changes it for all
// instances at once.
int g_esperaMs = 5000;

// Runs the job and waits for its end; user input waits too, so the window cannot be used
// half-closed.
bool executar(QKeychain::Job *job)
{
    // The job must outlive its finished signal so that its error can be read afterwards; it is
    // freed by deleteLater, or by auto-delete after a timeout.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    bool fet = false;
    const QMetaObject::Connection c
        = QObject::connect(job, &QKeychain::Job::finished, job, [&fet] { fet = true; });
    job->start();
    // The 50 ms timer keeps events arriving, so WaitForMoreEvents returns often enough for the
    // deadline to be tested.
    QTimer despertador;
    despertador.start(50);
    const QDeadlineTimer limit(g_esperaMs);
    while (!fet && !limit.hasExpired())
        QCoreApplication::processEvents(
            QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    if (!fet) {
        // A store that never answers: the job ends on its own later.
        QObject::disconnect(c);
        job->setAutoDelete(true);
        return false;
    }
    // An entry that is already missing counts as success, so forgetting a user who has nothing
    // stored is not an error.
    const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    job->deleteLater();
    return ok;
}

} // namespace

// The cleaned path makes the same folder, written in different ways, map to one store entry.
ContrasenyaRecordada::ContrasenyaRecordada(const QString &dirAplicacio)
    : m_servei(QStringLiteral("Vuzeda ") + QDir::cleanPath(dirAplicacio))
{ }

void ContrasenyaRecordada::llegir(
    const QString &usuari, QObject *context, std::function<void(const QString &)> fet) const
{
    auto *job = new QKeychain::ReadPasswordJob(m_servei);
    job->setInsecureFallback(false);
    job->setKey(usuari);
    // Once context is destroyed the callback is skipped; any store error gives an empty text.
    QPointer<QObject> guard(context);
    QObject::connect(
        job, &QKeychain::Job::finished, job, [job, guard, fet = std::move(fet)](QKeychain::Job *) {
            if (guard)
                fet(job->error() == QKeychain::NoError ? job->textData() : QString());
        });
    job->start();
}

bool ContrasenyaRecordada::desar(const QString &usuari, const QString &contrasenya) const
{
    auto *job = new QKeychain::WritePasswordJob(m_servei);
    job->setKey(usuari);
    job->setTextData(contrasenya);
    return executar(job);
}

bool ContrasenyaRecordada::oblidar(const QString &usuari) const
{
    auto *job = new QKeychain::DeletePasswordJob(m_servei);
    job->setKey(usuari);
    return executar(job);
}

void ContrasenyaRecordada::setEsperaMaxima(int ms)
{
    g_esperaMs = ms;
}

} // namespace vz
