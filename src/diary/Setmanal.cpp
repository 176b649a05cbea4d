#include "diary/Setmanal.h"

namespace vz {

TfrmSetmanal::TfrmSetmanal(QWidget *parent)
    : TMarc(parent)
{
    setObjectName(QStringLiteral("frmSetmanal1"));
}

void TfrmSetmanal::Mostrar()
{
    show();
    raise();
}

void TfrmSetmanal::Amagar()
{
    hide();
}

} // namespace vz
