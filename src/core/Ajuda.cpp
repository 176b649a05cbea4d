#include "core/Ajuda.h"

#include <QWidget>

namespace vz {

namespace {

VisorAjuda &visor()
{
    static VisorAjuda v;
    return v;
}

} // namespace

void setVisorAjuda(VisorAjuda v)
{
    visor() = std::move(v);
}

bool hiHaAjuda()
{
    return bool(visor());
}

void obrirAjuda(const QStringList &llocs)
{
    // A copy: the viewer may be replaced while its window is open.
    if (const VisorAjuda v = visor())
        v(llocs);
}

QStringList llocsAjuda(const QWidget *widget)
{
    QStringList llocs;
    for (const QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!w->objectName().isEmpty())
            llocs << w->objectName();
    }
    return llocs;
}

} // namespace vz
