#pragma once
// The two colours of the user lists, keys US (current row) and UN (background) of settings
// section "Colors", shared by the users list and the visible-users page.

#include "core/ColorsVistes.h"

#include <QColor>

class QAbstractItemView;

namespace vz {

struct ColorsLlista
{
    QColor actual;
    QColor fons;
};

// A missing or non-numeric value takes its default: greyish blue and white.
ColorsLlista llegirColorsLlista(const QString &fitxerIni);
void pintarLlista(QAbstractItemView &view, const ColorsLlista &colors);

} // namespace vz
