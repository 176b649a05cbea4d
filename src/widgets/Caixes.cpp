/*
 * Fills the UiHooks through which code without widgets asks for boxes. Warnings and errors become
 * a QMessageBox, the yes/no question becomes a TFrContinuar, and the server wait, unsaved lines
 * and notice come from CaixesDades.cpp. Each box runs through ModalSeam, so a test responder or a
 * closing program also answers it.
 */
#include "widgets/Caixes.h"

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "widgets/Continuar.h"
#include "widgets/Finestres.h"
#include "widgets/ModalSeam.h"

#include <QApplication>
#include <QMessageBox>

namespace vz {

namespace {

void caixa(UiHooks::Box kind, const QString &text, const QString &detail)
{
    const bool error = kind == UiHooks::Box::Error;
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Warning,
        textIntern(error ? TextIntern::TitolError : TextIntern::TitolAtencio), text,
        QMessageBox::Ok, pareCaixes());
    // The detail text is only added when there is some, so the box shows a details button only
    // then.
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ModalSeam::exec(box);
}

// The question text is ignored; the dialog shows its own question label.
bool continuar(const QString &)
{
    TFrContinuar dialog(pareCaixes());
    return ModalSeam::exec(dialog) == QDialog::Accepted;
}

} // namespace

void instalarCaixes()
{
    UiHooks hooks;
    hooks.active
        = [] { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; };
    hooks.message = caixa;
    hooks.ask = continuar;
    hooks.modalOpen = [] { return QApplication::activeModalWidget() != nullptr; };
    hooks.waitServer = esperarServidor;
    hooks.unsaved = preguntarNoDesats;
    hooks.notice = mostrarAvis;
    setUiHooks(std::move(hooks));
}

} // namespace vz
