/*
 * Runs each modal dialog either with QDialog::exec or, when a responder is set, shows the dialog
 * and lets the responder answer it. The closing flag is kept in core through setUiClosing and
 * uiClosing, so code without widgets sees it too.
 */
#include "widgets/ModalSeam.h"

#include "core/UiHooks.h"

namespace vz {

namespace {

ModalSeam::Responder &responder()
{
    static ModalSeam::Responder r;
    return r;
}

} // namespace

int ModalSeam::exec(QDialog &dialog)
{
    if (uiClosing()) {
        dialog.setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    if (!responder())
        return dialog.exec();
    dialog.setModal(true);
    // The result starts as Rejected, so a responder that closes the dialog without setting a
    // result reads as No.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    const int answer = responder()(dialog);
    // If the responder closed the dialog itself, the result it left stands and the returned answer
    // is ignored.
    if (dialog.isVisible())
        dialog.done(answer);
    return dialog.result();
}

void ModalSeam::setResponder(Responder r)
{
    responder() = std::move(r);
}

bool ModalSeam::hasResponder()
{
    return bool(responder());
}

void ModalSeam::setClosing(bool closing)
{
    setUiClosing(closing);
}

bool ModalSeam::closing()
{
    return uiClosing();
}

} // namespace vz
