/*
 * Finds an icon by its theme name; on the first call it makes Adwaita the theme when the desktop
 * names none or only hicolor, and always makes it the fallback theme.
 */
#include "core/Icones.h"

namespace vz {

QIcon iconaTema(const QString &name)
{
    static const bool preparat = [] {
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    Q_UNUSED(preparat);
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    // A name the theme lacks is tried once more with "-symbolic" appended.
    return QIcon::fromTheme(name + QStringLiteral("-symbolic"));
}

} // namespace vz
