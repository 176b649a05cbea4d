#include "data/ErrorsBD.h"

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/fb/FbDatabase.h"

namespace vz {

ErrorBD classificar(const fb::DbError &e)
{
    if (e.isNetworkError())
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
    if (!db)
        return QString::fromUtf8(error.what());
    const ErrorBD kind = classificar(*db);
    // Text8.. follow the order of ErrorBD; the whole run is named so the keys can be checked.
    const QString text = kind == ErrorBD::Altre
                             ? QString()
                             : llegirTextos(QStringLiteral("Dades"),
                                            clausNumerades(QStringLiteral("Text"), 8, 12))
                                   .value(int(kind));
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
