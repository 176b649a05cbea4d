/*
 * Red is the low byte and blue bits 16 to 23, so 0x0000FF is red.
 */
#include "core/ColorsVistes.h"

namespace vz {

QColor colorIni(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

quint32 valorIni(const QColor &colour)
{
    return quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16;
}

} // namespace vz
