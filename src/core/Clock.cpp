/*
 * A valid fixed moment, set for the whole process, replaces the system clock for both
 * currentDateTime and currentDate.
 */
#include "core/Clock.h"

namespace vz {

namespace {

QDateTime g_fixed;

} // namespace

QDateTime currentDateTime()
{
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

QDate currentDate()
{
    return currentDateTime().date();
}

void setFixedDateTime(const QDateTime &moment)
{
    g_fixed = moment;
}

} // namespace vz
