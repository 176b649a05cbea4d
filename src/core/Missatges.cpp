#include "core/Missatges.h"

#include "core/Continuar.h"
#include "core/Cp1252.h"
#include "core/Idioma.h"
#include "core/ModalSeam.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <exception>

namespace vz {

QString TextPregunta;

namespace {

QPointer<QWidget> &principal()
{
    static QPointer<QWidget> window;
    return window;
}

// A message raised by an open dialog sits on that dialog: on the main window it would bring
// the main window up over the dialog, which then seems gone.
QWidget *pare()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return principal();
}

void caixa(QMessageBox::Icon icon, const QString &title, const QString &text,
           const QString &detail = {})
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, pare());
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

bool TextDesable(const QString &text)
{
    const QString dolents = noCp1252(text);
    if (dolents.isEmpty())
        return true;
    QStringList llista;
    for (qsizetype i = 0; i < dolents.size(); ++i) {
        const qsizetype n = dolents[i].isHighSurrogate() ? 2 : 1;
        llista << dolents.mid(i, n);
        i += n - 1;
    }
    const QString plantilla = llegirTextos(QStringLiteral("Dades"), {QStringLiteral("Text14")}).value(0);
    MissatgeAtencio(plantilla.contains(QLatin1String("%1")) ? plantilla.arg(llista.join(u' '))
                                                            : plantilla + u' ' + llista.join(u' '));
    return false;
}

void MissatgeAtencio(const QString &text)
{
    caixa(QMessageBox::Warning, textIntern(TextIntern::TitolAtencio), text);
}

bool DemanarContinuar(const QString &question)
{
    TextPregunta = question;
    TFrContinuar dialog(pare());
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
