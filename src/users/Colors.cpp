#include "users/Colors.h"

#include "core/ColorsVistes.h"

#include <QAbstractItemView>

namespace vz {

ColorsLlista llegirColorsLlista(const QString &fitxerIni)
{
    const QList<QColor> c = llegirColors(fitxerIni, { QStringLiteral("US"), QStringLiteral("UN") });
    return { c[0], c[1] };
}

void pintarLlista(QAbstractItemView &view, const ColorsLlista &colors)
{
    QPalette p = view.palette();
    p.setColor(QPalette::Base, colors.fons);
    p.setColor(QPalette::Window, colors.fons);
    p.setColor(QPalette::Highlight, colors.actual);
    p.setColor(QPalette::HighlightedText, p.color(QPalette::Text));
    p.setColor(QPalette::Inactive, QPalette::Highlight, colors.actual);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Text));
    view.setPalette(p);
}

} // namespace vz
