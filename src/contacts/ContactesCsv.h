#pragma once
// The contact file: ";"-separated values, Windows-1252, CR LF, a fixed header line. A value
// that holds ";", a double quote or a line break, or that begins with a double quote, is
// written between double quotes with inner quotes doubled, so every value reads back as it was;
// plain lines read exactly as the files of earlier versions.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vz {

// The thirteen fields of a line, in file order, and the header names.
const QStringList &campsCsv();
QString capcaleraCsv();

// One line without its line end: each value followed by ";".
QString liniaCsv(const QStringList &values);
// The whole file: the header, then one line per contact, every line ended by CR LF.
QByteArray fitxerCsv(const QList<QStringList> &contactes);

// The file's text: UTF-8 when it starts with the UTF-8 byte-order mark or is valid UTF-8 with
// bytes above 127, Windows-1252 otherwise. A NUL byte ends the text.
QString textFitxerCsv(const QByteArray &bytes);

// The records of a text, each as its values (at most 13; fewer when the line holds fewer; an
// empty line gives one empty value).
// A record ends at CR, LF or CR LF outside a quoted value; a last line without a line end
// counts. `linies` receives the file line each record starts on (counted from 1).
QList<QStringList> registresCsv(const QString &text, QList<int> *linies = nullptr);

// "mailto:" with every non-empty address, percent-encoded and separated by commas.
QString adrecaMailto(const QStringList &adreces);

} // namespace vz
