/*
 * Plays desktops that share one database. prepare writes the settings and the hours file, and
 * addUser puts in user 1. open then makes a module that shows her day. post, note and line work on
 * the csDiari row whose Hora matches, and comment and comments work on row 0 of csComentaris.
 */
#include "kit/Desktop.h"

#include "kit/Sql.h"

#include "data/tables/LocalTable.h"

namespace vz::test {

void Desktop::prepare(ProgramFolder &program, const QString &server, const QString &folder,
    const QString &account, const QString &password)
{
    program.setDatabase(server, folder, account, password);
    program.writeHours({ QTime(9, 0), ten() });
}

void Desktop::addUser(fb::Attachment &att)
{
    // "update or insert … matching Codi" lets a second desktop call this on the same database
    // without failing on a duplicate key.
    Sql::exec(att,
        QStringLiteral(
            R"(update or insert into "Usuaris" values (1, 'Montse', 'x', 5, '0.0.0.0', 0) matching ("Codi"))"));
}

std::unique_ptr<TDades> Desktop::open(bool load)
{
    auto d = std::make_unique<TDades>();
    d->UsuariVist = kUser;
    d->DiaActiu = day();
    // With load false, the caller can still change the module before it calls CarregarDia.
    if (load)
        d->CarregarDia();
    return d;
}

void Desktop::post(TDades &d, const QString &nota, QTime hora)
{
    LocalTable &t = *d.csDiari;
    // locate finds the day book's row for that hour; post then stores the typed value.
    t.setValue(t.locate(QStringLiteral("Hora"), hora), QStringLiteral("Nota"), nota);
    t.post();
}

void Desktop::post(TDades &d, const QString &nota, int color, bool avis, QTime hora)
{
    LocalTable &t = *d.csDiari;
    const int r = t.locate(QStringLiteral("Hora"), hora);
    t.setValue(r, QStringLiteral("Nota"), nota);
    t.setValue(r, QStringLiteral("Color"), color);
    t.setValue(r, QStringLiteral("Avis"), avis);
    t.post();
}

QString Desktop::note(const TDades &d, QTime hora)
{
    const LocalTable &t = *d.csDiari;
    const int r = t.locate(QStringLiteral("Hora"), hora);
    // A negative row means no line has that hour.
    return r < 0 ? QStringLiteral("<no line>") : t.value(r, QStringLiteral("Nota")).toString();
}

QString Desktop::line(const TDades &d, QTime hora)
{
    const LocalTable &t = *d.csDiari;
    const int r = t.locate(QStringLiteral("Hora"), hora);
    if (r < 0)
        return QStringLiteral("<no line>");
    // For example, a note "Reunió" with colour 3 and its alarm set gives "Reunió|3|S".
    return QStringLiteral("%1|%2|%3")
        .arg(t.value(r, "Nota").toString(), t.value(r, "Color").toString(),
            t.value(r, "Avis").toBool() ? "S" : "N");
}

void Desktop::comment(TDades &d, const QString &com1, const QString &com2)
{
    LocalTable &t = *d.csComentaris;
    // The comments table is read and written only at row 0.
    t.setValue(0, QStringLiteral("Com1"), com1);
    t.setValue(0, QStringLiteral("Com2"), com2);
    t.post();
}

QString Desktop::comments(const TDades &d)
{
    const LocalTable &t = *d.csComentaris;
    return t.value(0, "Com1").toString() + u'|' + t.value(0, "Com2").toString();
}

} // namespace vz::test
