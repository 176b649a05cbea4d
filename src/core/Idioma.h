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
    ErrorAcces, // followed by the file's path
    ErrorFinestra,
    BotoSi,
    BotoNo,
    NombreNoValid, // %1 is the text that is not a whole number
    // %1 the user, %2 the program folder, %3 its group: the user may not work there.
    CarpetaProgramaTancada,
    // %1 the folder: the embedded engine may not make its lock files there.
    CarpetaBloquejosTancada,
    TitolContinuar, // the confirmation dialog's
};

QString textIntern(TextIntern which);

// The program folder, where the program writes (settings, active language and help, Dades/,
// Backup/, Temp/), with a trailing separator: $VUZEDA_PROGRAM_FOLDER when set, else the
// folder of the program file. Tests point it elsewhere.
QString dirAplicacio();
void setDirAplicacio(const QString &folder);
// Where the program's own files lie (languages, help, sound, icon, report layouts, schema):
// the folder of the program file when $VUZEDA_PROGRAM_FOLDER names another one for what it
// writes, else the program folder itself.
QString dirFitxersPrograma();
// The environment variable that names the program folder.
inline constexpr char kVarCarpetaPrograma[] = "VUZEDA_PROGRAM_FOLDER";

// Path of the active language file.
QString fitxerIdioma();

// Reads a window's keys of its section of the active language file in one call; keys the
// file lacks come back empty. `missatges` receives "Text0".."TextN" when asked for.
QStringList llegirTextos(const QString &section, const QStringList &keys);
QStringList llegirMissatges(const QString &section, int count);

// Qt's own texts (standard buttons, the colour, file and print dialogs) in the language of the
// active language file, section "Idioma", key "Codi" ("ca", "es"), from the translations the
// system ships; the built-in texts follow that code too. Called again after the language
// changes (widgets/Finestres.h, avisarCanviIdioma); false when none could be loaded.
bool carregarTraduccionsQt();

// A language text that counts: "{one|more}" takes its first form for a count of 1 and its
// second for any other; the group's count is the first "%N" inside it, else the next one after
// it. "%1".."%n" become the numbers; later places are left for arg().
//   "{S'ha|S'han} importat {%1 contacte|%1 contactes}."
QString ambNombres(const QString &text, const QList<qint64> &nombres);
inline QString ambNombre(const QString &text, qint64 nombre)
{
    return ambNombres(text, { nombre });
}

// "Pr0".."Pr32" and the like.
QStringList clausNumerades(const QString &prefix, int first, int last);

} // namespace vz
