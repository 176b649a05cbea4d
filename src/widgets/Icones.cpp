#include "widgets/Icones.h"

#include <QKeySequence>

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
    return QIcon::fromTheme(name + QStringLiteral("-symbolic"));
}

namespace {

const char kMnemotecnica[] = "vzMnemotecnica";

// The action's own shortcut, not the button's mnemonic: a button moved into the tool bar's
// overflow menu is hidden and would take no key. Its tip names the key, since the button
// shows no underlined letter.
void aplicarMnemotecnica(QAction *a)
{
    const QKeySequence abans = a->property(kMnemotecnica).value<QKeySequence>();
    if (a->shortcut() != abans)
        return; // given otherwise
    const QKeySequence tecla = QKeySequence::mnemonic(a->text());
    QString text = a->text();
    text.remove(u'&');
    const QString consell = tecla.isEmpty()
        ? text
        : QStringLiteral("%1 (%2)").arg(text, tecla.toString(QKeySequence::NativeText));
    a->setProperty(kMnemotecnica, tecla);
    if (a->shortcut() != tecla)
        a->setShortcut(tecla);
    if (a->toolTip() != consell)
        a->setToolTip(consell);
}

} // namespace

void teclesMnemotecniques(QToolBar *bar)
{
    for (QAction *a : bar->actions()) {
        if (a->isSeparator() || a->property(kMnemotecnica).isValid() || !a->shortcut().isEmpty())
            continue;
        a->setProperty(kMnemotecnica, QKeySequence());
        aplicarMnemotecnica(a);
        QObject::connect(a, &QAction::changed, a, [a] { aplicarMnemotecnica(a); });
    }
}

} // namespace vz
