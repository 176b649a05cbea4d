/*
 * Keeps the main window in a QPointer, so finestraPrincipal returns null once that window has been
 * destroyed. pareCaixes prefers the active modal window over the main window. obrirFinestra owns
 * the dialog only for the length of the call. avisarCanviIdioma delivers LanguageChange to the
 * top-level windows one by one.
 */
#include "widgets/Finestres.h"

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "widgets/ModalSeam.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>

#include <exception>

namespace vz {

namespace {

QPointer<QWidget> &principal()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

void setFinestraPrincipal(QWidget *window)
{
    principal() = window;
}

QWidget *finestraPrincipal()
{
    return principal();
}

QWidget *pareCaixes()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return principal();
}

void obrirFinestra(const std::function<std::unique_ptr<QDialog>()> &create, QDialog **reference)
{
    bool failed = false;
    try {
        // A null reference pointer is allowed; the window is then only owned here.
        std::unique_ptr<QDialog> window = create();
        if (reference)
            *reference = window.get();
        ModalSeam::exec(*window);
    } catch (const std::exception &) {
        failed = true;
    }
    // The reference is cleared on success and on an exception alike, so it never points at the
    // window after it has been destroyed.
    if (reference)
        *reference = nullptr;
    if (failed)
        MissatgeError(textIntern(TextIntern::ErrorFinestra));
}

void avisarCanviIdioma()
{
    carregarTraduccionsQt();
    // At once, not posted: the caller goes on with the windows in their new language.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        QEvent canvi(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &canvi);
    }
}

} // namespace vz
