#pragma once
// Windows-1252, the encoding of the settings and language files. Qt has no codec for it
// without ICU, and the table is small.

#include <QByteArray>
#include <QString>

namespace vz {

QString decodeCp1252(const QByteArray &bytes);
// Characters that Windows-1252 cannot hold become '?': check with noCp1252 first.
QByteArray encodeCp1252(const QString &text);
// The characters of `text` that Windows-1252 cannot hold, each once, in order; empty when
// it holds them all.
QString noCp1252(const QString &text);
// Where the first character that Windows-1252 cannot hold begins (a pair of surrogates counts
// as one character), or -1.
qsizetype firstNotCp1252(QStringView text);

} // namespace vz
