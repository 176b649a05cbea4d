#include "widgets/EnterTabConv.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

namespace vz {

TEnterTabConv::TEnterTabConv(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("EnterTabConv1"));
    // Keys reach the focused control first in Qt; watching the application gives the window
    // the first look at every key, as a key preview does.
    qApp->installEventFilter(this);
}

bool TEnterTabConv::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_window || !m_window->isActiveWindow())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);

    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != m_window)
        return false;
    if (qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
        return false;
    // A box whose owner gives Enter its own meaning (the day book's lines) gets the key.
    if (focus->property(kEnterPropi).toBool())
        return false;
    // Enter on a focused button presses it, as on every desktop; only input boxes move on.
    if (auto *button = qobject_cast<QAbstractButton *>(focus);
        button && !qobject_cast<QCheckBox *>(button) && !qobject_cast<QRadioButton *>(button)) {
        button->click();
        return true;
    }
    // A date or number box takes Tab as a step to its next section (day, month, year): Enter
    // leaves the box whole, so the window gets the Tab.
    QWidget *target = focus;
    if (qobject_cast<QAbstractSpinBox *>(focus)
        || qobject_cast<QAbstractSpinBox *>(focus->parentWidget()))
        target = m_window;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(target, &tab);
    return true;
}

} // namespace vz
