#pragma once
// Pictures of buttons and actions, taken from the desktop's icon theme by their freedesktop
// names. Where the desktop sets no theme, the Adwaita theme of the system is used; a name the
// theme has only in its symbolic form is taken in that form.

#include <QAction>
#include <QIcon>
#include <QString>
#include <QToolBar>

namespace vz {

QIcon iconaTema(const QString &name);

// A tool bar's buttons show their actions' captions without the "&" and take no key of their
// own: here Alt and the caption's marked letter trigger each action of `bar`, as a dialog's
// button does, and its tip names the key, following later changes of the caption (the
// language file, a language switch). An action with a shortcut of its own is left alone.
void teclesMnemotecniques(QToolBar *bar);

// An action of `owner` with its theme icon and object name, added to `bar`, running `handler`.
template <class Owner>
QAction *accioBarra(QToolBar *bar, Owner *owner, const char *name, const QString &caption,
    const char *icon, void (Owner::*handler)())
{
    auto *a = new QAction(iconaTema(QLatin1String(icon)), caption, owner);
    a->setObjectName(QLatin1String(name));
    QObject::connect(a, &QAction::triggered, owner, handler);
    bar->addAction(a);
    return a;
}

} // namespace vz
