#pragma once
// Colours as the settings, the diary's lines and the report layouts hold them: Windows colour
// integers, 0x00BBGGRR. These two are the only conversions; the keys of section "Colors" and
// their defaults are in core/Ajustos.h.

#include <QColor>

namespace vz {

QColor colorIni(quint32 bgr);
quint32 valorIni(const QColor &colour);

} // namespace vz
