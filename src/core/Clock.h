#pragma once
// The day and moment the diary takes as now: the system clock, or a moment a test fixes so
// that what it checks does not depend on the day it runs.

#include <QDateTime>

namespace vz {

QDateTime currentDateTime();
QDate currentDate();
// An invalid moment gives the system clock back. The fixed clock does not move.
void setFixedDateTime(const QDateTime &moment);

} // namespace vz
