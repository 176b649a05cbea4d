#pragma once
// Contact cards (vCard), the format of phones, mail programs and other address books.
// Written as 4.0 or 3.0: UTF-8, CR LF, lines folded at 75 octets between whole characters.
// Read in 2.1, 3.0 and 4.0, as older phones write them too: folded lines, quoted-printable
// values and their CHARSET.
// A contact is the fourteen values of the contact file (campsCsv, then the group's name): the
// name gives FN and N, the group CATEGORIES, the alias and the web the card's NOTE, as
// "Alias: ..." and "Web: ..." lines, which the reading takes back.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vz {

// The values of a contact by position (kCampsFitxer of them).
enum CampVCard {
    vcNom,
    vcAlies,
    vcEmpresa,
    vcCarrec,
    vcAdreca,
    vcCp,
    vcPoblacio,
    vcTel,
    vcFax,
    vcMob,
    vcTelCasa,
    vcCorreu,
    vcWeb,
    vcGrup,
    kCampsVCard
};

enum class VersioVCard { V3, V4 };

// One card for each contact, in order. A value's line breaks (CR LF, CR or LF) are written as
// the format's one line break.
QByteArray fitxerVCard(const QList<QStringList> &contactes, VersioVCard versio = VersioVCard::V4);

struct TargetaVCard
{
    enum Defecte {
        Cap,
        SenseFinal, // BEGIN:VCARD with no END:VCARD before the next card or the end
        JocDesconegut, // a CHARSET this reading does not know (named in `detall`)
    };
    int linia = 0; // the line its BEGIN:VCARD is on, counted from 1
    QStringList valors; // kCampsVCard values, empty where the card has none
    // What the card holds that the book has no field for: a second phone of one kind, a
    // second e-mail, note lines, the region and country of the address... each as "TEL: 93..."
    QStringList sobrants;
    Defecte defecte = Cap;
    QString detall;
};

// The cards of a file, in order; text outside BEGIN:VCARD ... END:VCARD is passed over.
// Without a CHARSET a value is UTF-8 when it is valid UTF-8, else Windows-1252; a file that
// begins with a UTF-16 byte-order mark is read as UTF-16.
QList<TargetaVCard> llegirVCard(const QByteArray &bytes);

} // namespace vz
