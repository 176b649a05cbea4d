#pragma once
// What a database is made of, read from its system tables: one sorted line per relation,
// field, index and index segment, constraint, trigger, sequence and grant, with what the engine
// numbers by itself (ids, the names of implicit domains) left out. Two databases with the same
// lines behave alike.

#include "data/fb/FbDatabase.h"

#include <QStringList>

namespace vz::test {

QStringList metadata(fb::Attachment &att);

// The lines that only one of the two lists has, "- " before those of `expected` and "+ "
// before those of `actual`; empty when they are equal.
QString metadataDifference(const QStringList &expected, const QStringList &actual);

} // namespace vz::test
