#pragma once
// Runs the schema's steps (Passos.h) on a database: every step in order, each object made
// when the system tables lack it. The system tables are the record of how far a database has
// come, not a version number of our own: databases of every earlier version carry no such
// number, an object dropped by hand comes back, older programs meet nothing new, and the
// program's account needs no grant to read it.

#include <QList>
#include <QString>

namespace vz {

struct PasEsquema;

namespace fb {
class Attachment;
struct ConnectParams;
} // namespace fb

// Adds what is missing with the rights of `att`, granting what a step made to `compte` when
// that is not empty (a name checked as a plain identifier). Throws fb::DbError on the first
// refusal; an object that another attachment made meanwhile is none.
void afegirAmpliacions(fb::Attachment &att, const QString &compte);

// The same over `passos` in place of the program's steps, and whether all of them are there.
void afegirPassos(fb::Attachment &att, const QList<PasEsquema> &passos, const QString &compte);
bool passosComplerts(fb::Attachment &att, const QList<PasEsquema> &passos);

// A new database: the base schema `script` (share/schema.sql) and then every step, all of it
// granted to `compte`. Throws fb::DbError.
void crearEsquema(fb::Attachment &att, const QString &script, const QString &compte);

// At connect: what the account may add, it adds; on the embedded engine the rest is added under
// the owner's name, since whoever can open the file owns it there. Never throws: a database
// without them works as before.
void ampliarBaseDades(fb::Attachment &att, const fb::ConnectParams &params, bool embedded);

// Every object of the step numbered `numero` (pas::...) is there. Throws fb::DbError.
bool tePas(fb::Attachment &att, int numero);

} // namespace vz
