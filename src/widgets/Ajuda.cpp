#include "widgets/Ajuda.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace vz {

namespace {

VisorAjuda &visor()
{
    static VisorAjuda v;
    return v;
}

// F1 anywhere in the program: every window, the standard dialogs and message boxes included,
// whether or not the window carries its own key handling.
class TeclaAjuda : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool previ = event->type() == QEvent::ShortcutOverride;
        if ((!previ && event->type() != QEvent::KeyPress) || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (previ) {
            // No shortcut of a window takes the key from the help.
            event->accept();
            return true;
        }
        QWidget *lloc = QApplication::focusWidget();
        if (!lloc)
            lloc = static_cast<QWidget *>(watched);
        const QStringList llocs = llocsAjuda(lloc);
        // The help's own window has nothing more to show.
        if (!llocs.contains(QStringLiteral("frAjuda")))
            obrirAjuda(llocs);
        return true;
    }
};

} // namespace

void setVisorAjuda(VisorAjuda v)
{
    static QPointer<TeclaAjuda> tecla;
    if (v && !tecla && qApp) {
        tecla = new TeclaAjuda;
        tecla->setParent(qApp);
        qApp->installEventFilter(tecla);
    }
    visor() = std::move(v);
}

bool hiHaAjuda()
{
    return bool(visor());
}

void obrirAjuda(const QStringList &llocs)
{
    // A copy: the viewer may be replaced while its window is open.
    if (const VisorAjuda v = visor())
        v(llocs);
}

QStringList llocsAjuda(const QWidget *widget)
{
    QStringList llocs;
    // On past the window to the one that opened it: a file dialog or a message box has no
    // page of its own and shows its opener's.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty())
            llocs << w->objectName();
    }
    return llocs;
}

} // namespace vz
