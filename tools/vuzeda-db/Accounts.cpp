#include "DbTool.h"

#include "data/ComptesPersonals.h"
#include "data/esquema/Ampliacions.h"
#include "data/fb/SqlText.h"

#include <QRegularExpression>

namespace vz::tool {

namespace {

bool onServer(const QString &database)
{
    // "host:/path" or "host/port:/path"; a plain path is the embedded engine's.
    static const QRegularExpression server(QStringLiteral("^[0-9A-Za-z.-]+(/[0-9]+)?:."));
    return server.match(database).hasMatch();
}

bool accountExists(fb::Attachment &att, const QString &account)
{
    auto tr = att.begin(true);
    auto cur = att.prepare(QStringLiteral("select count(*) from sec$users where sec$user_name = ?"))
                   .open(*tr, { account });
    return cur->next() && cur->value(0).toInt() > 0;
}

} // namespace

QString convertToAccounts(const QString &database, const QString &account)
{
    if (!fb::SqlText::isPlainIdentifier(account))
        throw ToolError(QStringLiteral("account \"%1\": use letters, digits and underscores, "
                                       "starting with a letter")
                            .arg(account));
    if (!onServer(database))
        throw ToolError(QStringLiteral("per-person accounts are for a database on a server: give "
                                       "it as HOST[/PORT]:PATH"));
    auto att = attachAsOwner(database);
    afegirAmpliacions(*att, account.toUpper());

    QStringList lines;
    const QString list = compteLlista();
    if (!accountExists(*att, list)) {
        const QString password = clauProvisional();
        crearCompteServidor(*att, list, password);
        lines << QStringLiteral("Account %1 created for the login window's list of users; its "
                                "password is shown now only:")
                     .arg(list)
              << QStringLiteral("ClauLlista=") + password;
    }
    const QList<CompteCreat> made = crearComptesPersonals(*att);
    if (!made.isEmpty())
        lines << QStringLiteral("One-time passwords, shown now only; hand each to its person:");
    for (const CompteCreat &c : made)
        lines << QStringLiteral("  %1 (code %2): account %3, password %4")
                     .arg(c.nom)
                     .arg(c.codi)
                     .arg(c.compte, c.clau);
    lines << ajustarAdministradors(*att);
    if (lines.isEmpty())
        lines << QStringLiteral("Every user of %1 has his account already; nothing changed")
                     .arg(database);
    return lines.join(u'\n');
}

} // namespace vz::tool
