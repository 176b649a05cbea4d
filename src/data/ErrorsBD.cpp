/*
 * Turns a database failure into the program's sentence. classificar sorts a DbError into an
 * ErrorBD kind, textError picks the language file's text for that kind, or the lock-folder
 * message, and MissatgeErrorBD shows it with the engine's text as detail.
 */
#include "data/ErrorsBD.h"

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/fb/FbDatabase.h"

namespace vz {

namespace {

const long kSysRequest = 335544373; // "operating system directive ... failed"

} // namespace

ErrorBD classificar(const fb::DbError &e)
{
    // The checks run in order, so an error that matches more than one kind takes the first, and a
    // silent server counts as no server.
    if (e.isNetworkError() || e.isServerSilent())
        return ErrorBD::SenseServidor;
    if (e.isConnectionLost())
        return ErrorBD::ConnexioPerduda;
    if (e.isMissingDatabase())
        return ErrorBD::SenseBaseDades;
    if (e.isAccessRefused())
        return ErrorBD::AccesRefusat;
    if (e.isLockConflict())
        return ErrorBD::Bloquejat;
    return ErrorBD::Altre;
}

QString textError(const std::exception &error, QString *detail)
{
    const auto *db = dynamic_cast<const fb::DbError *>(&error);
    // Other exceptions give their own text and leave detail untouched.
    if (!db)
        return QString::fromUtf8(error.what());
    // The embedded engine's lock folder, shared by every user of the computer, refuses this one.
    const QString locks = qEnvironmentVariable("FIREBIRD_LOCK", QStringLiteral("/tmp/firebird"));
    if (db->gdsCode() == kSysRequest && db->message().contains(locks)) {
        if (detail)
            *detail = db->message();
        return textIntern(TextIntern::CarpetaBloquejosTancada).arg(locks);
    }
    const ErrorBD kind = classificar(*db);
    // In the order of ErrorBD.
    const QStringList texts = llegirTextos(QStringLiteral("Dades"),
        { QStringLiteral("Text8"), QStringLiteral("Text9"), QStringLiteral("Text10"),
            QStringLiteral("Text11"), QStringLiteral("Text12") });
    // Altre, or a kind whose text is empty in the language file, falls back to the engine's
    // message with no detail.
    const QString text = kind == ErrorBD::Altre ? QString() : texts.value(int(kind));
    if (text.isEmpty())
        return db->message();
    if (detail)
        *detail = db->message();
    return text;
}

void MissatgeErrorBD(const std::exception &error)
{
    QString detail;
    const QString text = textError(error, &detail);
    MissatgeError(text, detail);
}

} // namespace vz
