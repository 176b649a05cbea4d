#include "users/Entorn.h"

#include "widgets/ModalSeam.h"

#include <QCoreApplication>

namespace vz {

namespace {

bool g_acabat = false;

std::function<void()> &acabador()
{
    // exit() leaves every running loop, the modal ones included; when none runs yet, main
    // sees the flag instead.
    static std::function<void()> f = [] { QCoreApplication::exit(0); };
    return f;
}

std::function<void(const QString &)> &avisComentari()
{
    static std::function<void(const QString &)> f;
    return f;
}

} // namespace

void AcabarPrograma()
{
    g_acabat = true;
    ModalSeam::setClosing(true);
    if (acabador())
        acabador()();
}

bool programaAcabat()
{
    return g_acabat;
}

void setAcabador(std::function<void()> f)
{
    acabador() = std::move(f);
}

void reiniciarFiPrograma()
{
    g_acabat = false;
    ModalSeam::setClosing(false);
}

void setAvisComentari(std::function<void(const QString &)> obrir)
{
    avisComentari() = std::move(obrir);
}

void mostrarAvisComentari(const QString &text)
{
    if (avisComentari())
        avisComentari()(text);
}

} // namespace vz
