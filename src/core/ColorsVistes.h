#pragma once
// The colours of the views, settings section "Colors": one table of keys and defaults that the
// colour window and every view that paints with them share.

#include <QColor>
#include <QString>
#include <QStringList>

namespace vz {

// The sixteen keys in the order the colour window writes them.
const QStringList &clausColors();
// The shared default of a key (decimal 0x00BBGGRR); 0 for an unknown key.
quint32 valorPerDefecte(const QString &clau);

// Settings, the diary's lines and the report layouts hold colours as Windows colour integers,
// 0x00BBGGRR: these two are the only conversions.
QColor colorIni(quint32 bgr);
quint32 valorIni(const QColor &colour);

// The colours of `claus` from the settings file; a missing or non-numeric value gives the
// key's default.
QList<QColor> llegirColors(const QString &fitxerIni, const QStringList &claus);
// Whether the file holds a value of its own for the key, other than its default.
bool colorTriat(const QString &fitxerIni, const QString &clau);

} // namespace vz
