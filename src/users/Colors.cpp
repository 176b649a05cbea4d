#include "users/Colors.h"

#include "core/FitxerIni.h"

#include <QAbstractItemView>

namespace vz {

namespace {

QColor llegeix(const QString &text, quint32 perDefecte)
{
    bool ok = false;
    const quint32 value = text.trimmed().toUInt(&ok);
    return colorIni(ok ? value : perDefecte);
}

} // namespace

QColor colorIni(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

ColorsLlista llegirColorsLlista(const QString &fitxerIni)
{
    QStringList v;
    LlegirIni(fitxerIni, QStringLiteral("Colors"), {QStringLiteral("US"), QStringLiteral("UN")}, v);
    return {llegeix(v.value(0), 14339516u), llegeix(v.value(1), 16777215u)};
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
