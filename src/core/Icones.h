#pragma once
// Pictures of buttons and actions, taken from the desktop's icon theme by their freedesktop
// names. Where the desktop sets no theme, the Adwaita theme of the system is used; a name the
// theme has only in its symbolic form is taken in that form.

#include <QIcon>
#include <QString>

namespace vz {

QIcon iconaTema(const QString &name);

} // namespace vz
