#include "core/Missatges.h"

#include "core/Continuar.h"
#include "core/Idioma.h"
#include "core/ModalSeam.h"

#include <QMessageBox>
#include <QPointer>

#include <exception>

namespace vz {

QString TextPregunta;

namespace {

QPointer<QWidget> &principal()
{
    static QPointer<QWidget> window;
    return window;
}

void caixa(QMessageBox::Icon icon, const QString &title, const QString &text,
           const QString &detail = {})
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, principal());
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ModalSeam::exec(box);
}

} // namespace

void MissatgeError(const QString &text)
{
    caixa(QMessageBox::Critical, textIntern(TextIntern::TitolError), text);
}

void MissatgeError(const QString &text, const QString &detail)
{
    caixa(QMessageBox::Critical, textIntern(TextIntern::TitolError), text, detail);
}

void MissatgeAtencio(const QString &text)
{
    caixa(QMessageBox::Warning, textIntern(TextIntern::TitolAtencio), text);
}

bool DemanarContinuar(const QString &question)
{
    TextPregunta = question;
    TFrContinuar dialog(principal());
    return ModalSeam::exec(dialog) == QDialog::Accepted;
}

void setFinestraPrincipal(QWidget *window)
{
    principal() = window;
}

QWidget *finestraPrincipal()
{
    return principal();
}

void obrirFinestra(const std::function<std::unique_ptr<QDialog>()> &create, QDialog **reference)
{
    bool failed = false;
    try {
        std::unique_ptr<QDialog> window = create();
        if (reference)
            *reference = window.get();
        ModalSeam::exec(*window);
    } catch (const std::exception &) {
        failed = true;
    }
    if (reference)
        *reference = nullptr;
    if (failed)
        MissatgeError(textIntern(TextIntern::ErrorFinestra));
}

} // namespace vz
