/*
 * Sends boxes and questions to the installed window hooks while they are active; otherwise the
 * localized title and the text go to the error output in the local encoding. TextDesable names the
 * characters that Windows-1252 cannot hold, using a template from the language file.
 */
#include "core/Missatges.h"

#include "core/Cp1252.h"
#include "core/Idioma.h"
#include "core/UiHooks.h"

#include <QStringList>

#include <cstdio>

namespace vz {

QString TextPregunta;

namespace {

void caixa(UiHooks::Box kind, const QString &text, const QString &detail = {})
{
    // When the hooks are active but have no message function, the text also goes to the error
    // output.
    if (const UiHooks *ui = uiHooks(); ui && ui->message) {
        ui->message(kind, text, detail);
        return;
    }
    const QString title = textIntern(
        kind == UiHooks::Box::Error ? TextIntern::TitolError : TextIntern::TitolAtencio);
    std::fprintf(
        stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    if (!detail.isEmpty())
        std::fprintf(stderr, "%s\n", detail.toLocal8Bit().constData());
}

} // namespace

void MissatgeError(const QString &text)
{
    caixa(UiHooks::Box::Error, text);
}

void MissatgeError(const QString &text, const QString &detail)
{
    caixa(UiHooks::Box::Error, text, detail);
}

bool TextDesable(const QString &text)
{
    const QString dolents = noCp1252(text);
    if (dolents.isEmpty())
        return true;
    QStringList llista;
    for (qsizetype i = 0; i < dolents.size(); ++i) {
        // A surrogate pair stays together, so a character outside the basic plane is listed whole.
        const qsizetype n = dolents[i].isHighSurrogate() ? 2 : 1;
        llista << dolents.mid(i, n);
        i += n - 1;
    }
    const QString plantilla
        = llegirTextos(QStringLiteral("Dades"), { QStringLiteral("Text14") }).value(0);
    // A template without %1 gets the list appended after a space; a missing key leaves only that
    // space and the list.
    MissatgeAtencio(plantilla.contains(QLatin1String("%1")) ? plantilla.arg(llista.join(u' '))
                                                            : plantilla + u' ' + llista.join(u' '));
    return false;
}

void MissatgeAtencio(const QString &text)
{
    caixa(UiHooks::Box::Warning, text);
}

bool DemanarContinuar(const QString &question)
{
    // Stored even when no hooks answer, so TextPregunta always holds the last question asked.
    TextPregunta = question;
    const UiHooks *ui = uiHooks();
    // With no active hooks or no ask function, the answer is no.
    return ui && ui->ask && ui->ask(question);
}

} // namespace vz
