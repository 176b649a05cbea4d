#pragma once
// What the tests of desktops sharing one database have in common: user 1 ("Montse") and her
// 2 June 2025 with slots at 9:00 and 10:00, data modules showing that day, and the lines and
// comments each one types and shows.

#include "kit/ProgramFolder.h"

#include "data/Dades.h"
#include "data/fb/FbDatabase.h"

#include <QDate>
#include <QTime>

#include <memory>

namespace vz::test {

struct Desktop
{
    static constexpr int kUser = 1;
    static QDate day() { return QDate(2025, 6, 2); }
    static QTime ten() { return QTime(10, 0); }

    // The program folder's settings name the database, and the day has its two slots.
    static void prepare(ProgramFolder &program, const QString &server, const QString &folder,
        const QString &account = {}, const QString &password = {});
    // The user, unless the database has it already.
    static void addUser(fb::Attachment &att);

    // A data module showing the user's day, loaded or not yet.
    static std::unique_ptr<TDades> open(bool load = false);

    // Types into the line at `hora` and leaves it: the note alone, or colour and alarm too.
    static void post(TDades &d, const QString &nota, QTime hora = ten());
    static void post(TDades &d, const QString &nota, int color, bool avis, QTime hora = ten());
    // The note of the line at `hora`; "<no line>" when the day book has none.
    static QString note(const TDades &d, QTime hora = ten());
    // "note|colour|S or N" of the line at `hora`; "<no line>" when the day book has none.
    static QString line(const TDades &d, QTime hora = ten());
    static void comment(TDades &d, const QString &com1, const QString &com2);
    static QString comments(const TDades &d); // "com1|com2"
};

} // namespace vz::test
