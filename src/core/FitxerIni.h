#pragma once
// Reading and writing lists of keys of one section of a settings-format file, and whole files.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vz {

// A missing file is not an error: every key reads as empty. A file that exists and cannot be
// read shows the access error with its path and returns false with empty texts.
bool LlegirIni(
    const QString &path, const QString &section, const QStringList &keys, QStringList &values);

// Writes every value under its key, in one replace of the file (a temporary file renamed into
// place), so a failure leaves the file as it was. A count mismatch returns false silently; a
// value with characters the file cannot hold is refused with a message naming them.
bool EscriureIni(const QString &path, const QString &section, const QStringList &keys,
    const QStringList &values);
bool EscriureIni(const QString &path, const QString &section, const QStringList &keys,
    const QVariantList &values);

// Settings text of a value: decimal numbers, "True" / "False".
QString textIni(const QVariant &value);

// Whole-file helpers. LlegirFitxer throws std::runtime_error when the file cannot be opened and
// returns an empty string when reading fails after the open; EscriureFitxer throws on failure.
QByteArray LlegirFitxer(const QString &path);
void EscriureFitxer(const QString &path, const QByteArray &content);

// Permission bits of a file of diary data made in `folder`: 0660 in a folder that a group
// shares (group-writable, not writable by everybody), else 0600.
unsigned modePrivat(const QString &folder);
// EscriureFitxer for a file of diary data (a report, an export): the file takes modePrivat of
// its folder before a byte is written, also when it replaces a file that others could read.
void EscriureFitxerPrivat(const QString &path, const QByteArray &content);

// Replaces `to` whole with a copy of `from` through a temporary file renamed into place, so an
// interrupted copy never leaves half a file. A source that cannot be read leaves `to` as it
// was. Nothing is shown: the caller decides whether a failure matters.
bool CopiarFitxer(const QString &from, const QString &to);

} // namespace vz
