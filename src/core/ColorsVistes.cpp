#include "core/ColorsVistes.h"

#include "core/FitxerIni.h"

#include <array>

namespace vz {

namespace {

struct ColorVista
{
    const char *clau;
    quint32 perDefecte;
};

// The defaults are the colours the program shows before anyone has chosen any.
const std::array<ColorVista, 16> kColors = { {
    { "US", 14339516 }, // greyish blue
    { "UN", 16777215 }, // white
    { "HS", 16579013 }, { "HN", 16777215 }, { "HD", 13564667 }, { "CO", 15455958 },
    { "DE", 14342874 }, // light grey
    { "FS", 16777215 }, { "FC", 16777215 }, { "TC", 0 }, // black
    { "AC", 8421504 }, // grey
    { "RC", 16777215 }, { "MC", 16711680 }, // blue
    { "ML", 16777215 }, { "CS", 14277289 }, { "CN", 13882323 }, // light grey
} };

const QString kSeccio = QStringLiteral("Colors");

bool numero(const QString &text, quint32 &value)
{
    bool ok = false;
    value = text.trimmed().toUInt(&ok);
    return ok;
}

} // namespace

const QStringList &clausColors()
{
    static const QStringList keys = [] {
        QStringList k;
        for (const ColorVista &c : kColors)
            k << QLatin1String(c.clau);
        return k;
    }();
    return keys;
}

quint32 valorPerDefecte(const QString &clau)
{
    const qsizetype i = clausColors().indexOf(clau);
    return i < 0 ? 0 : kColors[std::size_t(i)].perDefecte;
}

QColor colorIni(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

quint32 valorIni(const QColor &colour)
{
    return quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16;
}

QList<QColor> llegirColors(const QString &fitxerIni, const QStringList &claus)
{
    QStringList v;
    LlegirIni(fitxerIni, kSeccio, claus, v);
    QList<QColor> colors;
    for (qsizetype i = 0; i < claus.size(); ++i) {
        quint32 value = 0;
        colors << colorIni(numero(v.value(i), value) ? value : valorPerDefecte(claus[i]));
    }
    return colors;
}

bool colorTriat(const QString &fitxerIni, const QString &clau)
{
    QStringList v;
    LlegirIni(fitxerIni, kSeccio, { clau }, v);
    quint32 value = 0;
    return numero(v.value(0), value) && value != valorPerDefecte(clau);
}

} // namespace vz
