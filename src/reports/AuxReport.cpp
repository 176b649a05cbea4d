#include "reports/AuxReport.h"

namespace vz {

TAuxReport::TAuxReport(const QString &dirAplicacio, QObject *parent)
    : QObject(parent)
    , FitxerProjecte(dirAplicacio + QStringLiteral("Aaux.arf"))
{
    setObjectName(QStringLiteral("AuxReport"));
}

} // namespace vz
