/*
 * Runs a dialog modally, or, when a responder is set, shows it and lets the responder choose the
 * result; while closing is set, every dialog is rejected without being shown.
 */
#include "core/ModalSeam.h"

namespace vz {

namespace {

ModalSeam::Responder &responder()
{
    static ModalSeam::Responder r;
    return r;
}

// Separate from the flag behind setUiClosing, so each must be set on its own.
bool g_closing = false;

} // namespace

int ModalSeam::exec(QDialog &dialog)
{
    if (g_closing) {
        dialog.setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    if (!responder())
        return dialog.exec();
    dialog.setModal(true);
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    const int answer = responder()(dialog);
    // If the responder closed the dialog itself, that result stands instead of answer.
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
    g_closing = closing;
}

bool ModalSeam::closing()
{
    return g_closing;
}

} // namespace vz
