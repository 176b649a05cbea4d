#pragma once
// Deflate at level 9 on every core, as pigz does: the file in blocks, each compressed on its
// own with the previous block's last 32 KiB as its dictionary and ended on a byte boundary, so
// the pieces join into one raw deflate stream that any inflater reads.

#include "backup/Zip.h"

#include <QString>

namespace vz {

struct Deflat
{
    qint64 mida = 0; // bytes in
    qint64 comprimit = 0; // bytes out
    quint32 crc = 0; // CRC-32 of the input
};

// Writes the raw deflate stream of `file` to `out` (replaced). Throws ErrorCopia, naming `nom`
// for `out` when given.
Deflat deflarEnParallel(const QString &file, const QString &out, Progres *progres = nullptr,
    const QString &nom = QString());

} // namespace vz
