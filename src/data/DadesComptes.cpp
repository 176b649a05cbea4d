// A database whose users are server accounts, as a desktop sees it.
//
// - How a desktop knows: its settings hold the password of the list's account (ClauLlista).
//   The conversion prints it once, and the administrator writes it into the settings of the
//   office's desktops in place of ClauBD. Without it the desktop attaches through the shared
//   account as it always did (and the embedded engine never sees any of this).
// - The list. Before anyone logs in, the login window needs the names. They are read as the
//   list's account, on an attachment of its own that ends with the read: that account sees
//   "LlistaAcces" (names, the computers each may log in from, accounts) and nothing else, so
//   its password, readable by everyone of the program's group in the settings, gives away
//   only what the login window shows anyone at the desk.
// - The login attaches the data module's connection as the person with the password typed;
//   the server checks it, and says who he is and at which level ("UsuariConnectat"). Every
//   statement of that connection then reads the tables through the views that check who asks
//   (Connexio::relacionsPersonals): the texts stay those of the shared account.
#include "data/Dades.h"

#include "data/ComptesPersonals.h"
#include "data/Connexio.h"
#include "data/EsperaServidor.h"
#include "data/fb/FbDatabase.h"
#include "data/fb/SqlText.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/PlainQuery.h"

namespace vz {

QList<TDades::EntradaLlista> TDades::llegirLlistaAcces(
    const QString &server, const QString &folder, const QString &clauLlista)
{
    fb::ConnectParams p;
    p.database = Connexio::textConnexio(server, folder);
    p.user = compteLlista();
    p.password = clauLlista;
    p.wireCryptRequired = true;
    auto att = fb::Attachment::attach(p);
    QList<EntradaLlista> llista;
    auto tr = att->begin(true);
    auto cur = att
                   ->prepare(QStringLiteral(
                       R"(select "Codi", "Nom", "ip", "Compte" from "LlistaAcces" order by "Nom")"))
                   .open(*tr);
    while (cur->next()) {
        llista.append({ cur->value(0).toInt(), cur->value(1).toString(),
            cur->value(2).toString().trimmed(), cur->value(3).toString().trimmed() });
    }
    cur.reset();
    tr->commit();
    return llista;
}

TDades::Persona TDades::EntrarCom(const QString &compte, const QString &clau)
{
    Connexio &con = *m_conAgenda;
    con.setComptesPersonals(true);
    con.open(NomServidor, DirServidor, compte, clau);
    fb::Attachment &att = con.attachment();
    Persona persona;
    auto tr = att.begin(true);
    auto cur
        = att.prepare(QStringLiteral(R"(select "Codi", "Nivell", "altres" from "UsuariConnectat")"))
              .open(*tr);
    if (cur->next()) {
        persona.codi = cur->value(0).toInt();
        persona.nivell = cur->value(1).toInt();
        persona.altres = cur->value(2).toInt();
    }
    cur.reset();
    tr->commit();
    return persona;
}

void TDades::tancarSessio()
{
    sqSetmana->close();
    for (CachedDataset *ds : { sdUsuaris.get(), sdVisUs.get(), sdComentaris.get(), sdDiari.get(),
             sdInfSetmanal1.get(), sdInfSetmanal2.get(), sdCont.get(), sdGrup.get() })
        ds->close();
    m_conAgenda->close();
}

void TDades::CanviarClauPropia(const QString &nova)
{
    Connexio *con = m_conAgenda.get();
    executarAmbEspera(*con, [con, nova] {
        fb::Attachment &att = con->attachment();
        // User management takes no parameters: the password goes in quoted. A tag that is
        // not there is no error for the server.
        auto tr = att.begin(false);
        att.executeImmediate(*tr,
            QStringLiteral("ALTER CURRENT USER SET PASSWORD %1 TAGS (DROP %2)")
                .arg(fb::SqlText::quoted(nova), etiquetaClauProvisional()));
        tr->commit();
        // Later reconnects of this session use the new password.
        con->setPassword(nova);
    });
}

bool TDades::TeClauProvisional()
{
    Connexio *con = m_conAgenda.get();
    return ambEspera<bool>(*con, [con] {
        fb::Attachment &att = con->attachment();
        auto tr = att.begin(true);
        auto cur = att.prepare(QStringLiteral("select count(*) from sec$user_attributes "
                                              "where sec$user_name = current_user and sec$key = ?"))
                       .open(*tr, { etiquetaClauProvisional() });
        const bool provisional = cur->next() && cur->value(0).toInt() > 0;
        cur.reset();
        tr->commit();
        return provisional;
    });
}

} // namespace vz
