#pragma once
// Built-in texts in the language of the active language file (the system's before one is
// read), and the windows' texts from the language file.

#include <QLocale>
#include <QString>
#include <QStringList>

namespace vz {

// 1 Catalan, 2 Spanish (and every other language), 3 Portuguese.
int IndexIdioma();
int indexIdiomaPer(QLocale::Language language);

enum class TextIntern {
    TitolError,
    TitolAtencio,
    ErrorAcces,      // followed by the file's path
    ErrorFinestra,
    BotoSi,
    BotoNo,
    NombreNoValid, // %1 is the text that is not a whole number
    TitolContinuar, // the confirmation dialog's
};

QString textIntern(TextIntern which);

// The folder of the program file, with a trailing separator. Tests point it elsewhere.
QString dirAplicacio();
void setDirAplicacio(const QString &folder);

// Path of the active language file.
QString fitxerIdioma();

// Reads a window's keys of its section of the active language file in one call; keys the
// file lacks come back empty. `missatges` receives "Text0".."TextN" when asked for.
QStringList llegirTextos(const QString &section, const QStringList &keys);
QStringList llegirMissatges(const QString &section, int count);

// Qt's own texts (standard buttons, the colour, file and print dialogs) in the language of the
// active language file, section "Idioma", key "Codi" ("ca", "es"), from the translations the
// system ships; the built-in texts follow that code too. Called again after the language
// changes; false when none could be loaded.
bool carregarTraduccionsQt();

// After the active language file was replaced: Qt's texts, then a LanguageChange event to
// every open window, whose texts are read again from the new file.
void avisarCanviIdioma();

// A language text that counts: "{one|more}" takes its first form for a count of 1 and its
// second for any other; the group's count is the first "%N" inside it, else the next one after
// it. "%1".."%n" become the numbers; later places are left for arg().
//   "{S'ha|S'han} importat {%1 contacte|%1 contactes}."
QString ambNombres(const QString &text, const QList<qint64> &nombres);
inline QString ambNombre(const QString &text, qint64 nombre)
{
    return ambNombres(text, {nombre});
}

// "Pr0".."Pr32" and the like.
QStringList clausNumerades(const QString &prefix, int first, int last);

} // namespace vz
