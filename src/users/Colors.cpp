/*
 * Reads the two list colours from a settings file and lays them onto a view's palette.
 */
#include "users/Colors.h"

#include "core/Ajustos.h"

#include <QAbstractItemView>

namespace vz {

ColorsLlista llegirColorsLlista(const QString &fitxerIni)
{
    const auto [actual, fons] = Ajustos(fitxerIni).valors(ajust::ColorUS, ajust::ColorUN);
    return { actual, fons };
}

void pintarLlista(QAbstractItemView &view, const ColorsLlista &colors)
{
    QPalette p = view.palette();
    p.setColor(QPalette::Base, colors.fons);
    p.setColor(QPalette::Window, colors.fons);
    p.setColor(QPalette::Highlight, colors.actual);
    // Selected text keeps the ordinary text colour, and the inactive group repeats both settings,
    // so the current row looks the same with or without focus.
    p.setColor(QPalette::HighlightedText, p.color(QPalette::Text));
    p.setColor(QPalette::Inactive, QPalette::Highlight, colors.actual);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Text));
    view.setPalette(p);
}

} // namespace vz
