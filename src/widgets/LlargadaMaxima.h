#pragma once
// A text box that takes at most as many characters as its column holds, and says so.

#include <QString>

class QLineEdit;

namespace vz {

// `box` takes at most `maxim` characters: a key or a paste that would pass them changes
// nothing, and `avis` ("%1" the number) shows beside the box. A cut value is never stored.
void limitarLlargada(QLineEdit *box, int maxim, const QString &avis);

} // namespace vz
