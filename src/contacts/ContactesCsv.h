#pragma once
// The contact file: ";"-separated values, Windows-1252, CR LF, a fixed header line. A value
// that holds ";", a double quote or a line break, or that begins with a double quote, is
// written between double quotes with inner quotes doubled, so every value reads back as it was;
// plain lines read exactly as the files of earlier versions, which had no group column.
// Files made by other programs are read too: "," or tab between values, UTF-8 or UTF-16, with
// or without a header line.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vz {

// The thirteen contact fields of a line, in file order; the group's name follows them.
const QStringList &campsCsv();
constexpr int kCampsFitxer = 14; // with the group
QString capcaleraCsv();

// One line without its line end: each value followed by ";".
QString liniaCsv(const QStringList &values);
// The whole file: the header, then one line per contact, every line ended by CR LF.
QByteArray fitxerCsv(const QList<QStringList> &contactes);

// The file's text: UTF-16 when it starts with its byte-order mark (either byte order); UTF-8
// when it starts with the UTF-8 mark or is valid UTF-8 with bytes above 127; Windows-1252
// otherwise. Outside UTF-16 a NUL byte ends the text.
QString textFitxerCsv(const QByteArray &bytes);
// A file of two-byte characters without the mark that says their order: it cannot be read.
bool utf16SenseMarca(const QByteArray &bytes);

// The separator of a text: the one of ";", tab and "," found most often on its first line
// (outside quoted values); ";" when none is.
QChar separadorCsv(const QString &text);

// True when the values are a header line: its first value and at least half of the others are
// names of contact fields, in Catalan or Spanish, or as this program writes them.
bool esCapcaleraCsv(const QStringList &values);

struct RegistreCsv
{
    enum Defecte {
        Cap,
        CometaOberta, // a quoted value that does not close where a value can
        MassaCamps, // more values than a contact has
    };
    int linia = 0; // the file line the record starts on, counted from 1
    QStringList valors;
    Defecte defecte = Cap;
};

// The records of a text. A record ends at CR, LF or CR LF outside a quoted value; a last line
// without a line end counts; an empty line gives one empty value. A quoted value may hold line
// breaks, but one that runs to the end of the text, or over a line that looks like a record
// (two separators; one when the first line has no more), was a stray quote: it is marked and
// the reading goes on at the next line, so the lines after it are not swallowed. Empty values
// at the end of a record do not count; more than `campsMax` (0: no limit) marks the record.
QList<RegistreCsv> llegirCsv(const QString &text, QChar separador = u';', int campsMax = 0);

// "mailto:" with every non-empty address, percent-encoded and separated by commas.
QString adrecaMailto(const QStringList &adreces);
// The addresses of an e-mail field that holds several, separated by ",", ";" or blanks.
QStringList adrecesCorreu(const QString &camp);

} // namespace vz
