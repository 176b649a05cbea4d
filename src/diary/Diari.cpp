#include "diary/Diari.h"

namespace vz {

TfrmDiari::TfrmDiari(QWidget *parent)
    : TMarc(parent)
{
    setObjectName(QStringLiteral("frmDiari1"));
}

void TfrmDiari::Mostrar()
{
    show();
    raise();
}

void TfrmDiari::Amagar()
{
    hide();
}

void TfrmDiari::TriarColor()
{
}

void TfrmDiari::publicarEdicio()
{
}

} // namespace vz
