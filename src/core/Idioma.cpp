/*
 * Chooses the row of the built-in text table from the language file's code once
 * carregarTraduccionsQt has read it, and until then from the system language. Resolves the
 * writable program folder from a test override, then the environment variable, then the
 * executable's folder. Window texts come from the language file through LlegirIni, and a failed
 * read becomes one empty text per key. carregarTraduccionsQt swaps Qt's installed translators for
 * the current code and sets the row that textIntern uses. ambNombres picks singular or plural
 * forms and fills numbered places.
 */
#include "core/Idioma.h"

#include "core/FitxerIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

#include <array>

namespace vz {

namespace {

// Set only by setDirAplicacio; while it is non-empty it takes precedence over both the environment
// variable and the executable's folder.
QString &dirOverride()
{
    static QString dir;
    return dir;
}

// The built-in row of the active language file, once it has been read; 0 until then.
int &indexFitxer()
{
    static int index = 0;
    return index;
}

// One built-in text in three languages, picked by language index 1 (cat), 2 (cas) and 3 (por).
struct Fila
{
    const char *cat;
    const char *cas;
    const char *por;
};

// Order follows TextIntern.
const std::array<Fila, 10> kTextos = { {
    { "Error", "Error", "Error" },
    { "Informació", "Información", "Informaçao" },
    { "Error accedint a: ", "Error accediendo a: ", "Error acccediendo a: " },
    { "Error mostrant finestra", "Error mostrando ventana", "Error mostrando ventana" },
    { "&Sí", "&Sí", "&Sim" },
    { "&No", "&No", "&Nao" },
    { "\"%1\" no és un nombre enter vàlid", "\"%1\" no es un número entero válido",
        "\"%1\" não é um número inteiro válido" },
    { "L'usuari %1 no pot treballar a la carpeta del programa %2. Un administrador l'ha d'afegir "
      "al "
      "grup %3 (sudo adduser %1 %3); després l'usuari torna a iniciar la sessió.",
        "El usuario %1 no puede trabajar en la carpeta del programa %2. Un administrador debe "
        "añadirlo "
        "al grupo %3 (sudo adduser %1 %3); después el usuario vuelve a iniciar la sesión.",
        "O utilizador %1 não pode trabalhar na pasta do programa %2. Um administrador deve "
        "adicioná-lo "
        "ao grupo %3 (sudo adduser %1 %3); depois o utilizador volta a iniciar a sessão." },
    { "El motor de la base de dades no pot crear els seus fitxers de bloqueig a %1. Un "
      "administrador "
      "ha de donar-hi accés a aquest usuari (vegeu el README: la base de dades en aquest "
      "ordinador).",
        "El motor de la base de datos no puede crear sus ficheros de bloqueo en %1. Un "
        "administrador "
        "debe dar acceso a este usuario (vea el README: la base de datos en este ordenador).",
        "O motor da base de dados não pode criar os seus ficheiros de bloqueio em %1. Um "
        "administrador "
        "deve dar acesso a este utilizador (veja o README: a base de dados neste computador)." },
    { "Continuar", "Continuar", "Continuar" },
} };

} // namespace

// Every other language maps to 2, so the Spanish texts are the default; for example,
// QLocale::English gives 2.
int indexIdiomaPer(QLocale::Language language)
{
    switch (language) {
    case QLocale::Catalan:
        return 1;
    case QLocale::Portuguese:
        return 3;
    default:
        return 2;
    }
}

int IndexIdioma()
{
    // Computed once, on the first call; a later change of the system locale does not change it.
    static const int index = indexIdiomaPer(QLocale::system().language());
    return index;
}

QString textIntern(TextIntern which)
{
    // The enum value is the array index, so TextIntern's order must match kTextos and must stay
    // below its 10 rows.
    const Fila &f = kTextos[static_cast<std::size_t>(which)];
    // The boxes speak the language of the windows they stand over; the system's language only
    // while no language file has been read.
    switch (indexFitxer() ? indexFitxer() : IndexIdioma()) {
    case 1:
        return QString::fromUtf8(f.cat);
    case 3:
        return QString::fromUtf8(f.por);
    default:
        return QString::fromUtf8(f.cas);
    }
}

namespace {

QString dirExecutable()
{
    return QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
}

QString dirDeLaVariable()
{
    const QString dir = qEnvironmentVariable(kVarCarpetaPrograma);
    // A relative value resolves against the current folder at the time of the call; the trailing
    // '/' lets file names be appended directly.
    return dir.isEmpty() ? QString() : QDir(dir).absolutePath() + QLatin1Char('/');
}

} // namespace

QString dirAplicacio()
{
    if (!dirOverride().isEmpty())
        return dirOverride();
    const QString dir = dirDeLaVariable();
    return dir.isEmpty() ? dirExecutable() : dir;
}

QString dirFitxersPrograma()
{
    // When the variable is set, reads stay beside the executable while writes go to the variable's
    // folder; otherwise both use dirAplicacio, which includes any test override.
    return dirDeLaVariable().isEmpty() ? dirAplicacio() : dirExecutable();
}

void setDirAplicacio(const QString &folder)
{
    QString dir = folder;
    // The added '/' keeps concatenations such as fitxerIdioma's valid; an empty folder clears the
    // override.
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    dirOverride() = dir;
}

QString fitxerIdioma()
{
    return dirAplicacio() + QStringLiteral("Zivera300.lng1");
}

QStringList llegirTextos(const QString &section, const QStringList &keys)
{
    QStringList texts;
    // A failed read still yields one empty text per key, so callers can index the result by key
    // position.
    if (!LlegirIni(fitxerIdioma(), section, keys, texts))
        texts = QStringList(keys.size(), QString());
    return texts;
}

QStringList clausNumerades(const QString &prefix, int first, int last)
{
    QStringList keys;
    // For example, "Pr" with 0..2 gives Pr0, Pr1, Pr2; when first exceeds last the list is empty.
    for (int i = first; i <= last; ++i)
        keys << prefix + QString::number(i);
    return keys;
}

QStringList llegirMissatges(const QString &section, int count)
{
    return llegirTextos(section, clausNumerades(QStringLiteral("Text"), 0, count - 1));
}

bool carregarTraduccionsQt()
{
    // Remembers the translators that this function installed, so the next call removes and frees
    // them before loading translators for a new code.
    static QList<QTranslator *> installed;
    for (QTranslator *t : installed) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    installed.clear();
    const QString codi
        = llegirTextos(QStringLiteral("Idioma"), { QStringLiteral("Codi") }).value(0).trimmed();
    // This is set before the early return, so an empty code puts textIntern back on the system
    // language; for example, "pt" gives Portuguese and therefore row 3.
    indexFitxer() = codi.isEmpty() ? 0 : indexIdiomaPer(QLocale(codi).language());
    if (codi.isEmpty())
        return false;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Each catalogue is loaded as, for example, "qtbase_ca" from Qt's translations folder; failed
    // loads are freed, and the result is true if at least one catalogue loaded.
    for (const char *catalogue : { "qtbase", "qtmultimedia", "qt_help" }) {
        auto *t = new QTranslator;
        if (t->load(QStringLiteral("%1_%2").arg(QLatin1String(catalogue), codi), folder)) {
            QCoreApplication::installTranslator(t);
            installed << t;
        } else {
            delete t;
        }
    }
    return !installed.isEmpty();
}

QString ambNombres(const QString &text, const QList<qint64> &nombres)
{
    // Matches "{one|more}" groups whose two forms contain no braces or bars.
    static const QRegularExpression grup(QStringLiteral(R"(\{([^{}|]*)\|([^{}|]*)\})"));
    static const QRegularExpression lloc(QStringLiteral(R"(%(\d+))"));
    // The count is the first %N inside the group, else the first %N after it in the original text,
    // else %1; an N out of range falls back to the first number, or to 0 when the list is empty.
    auto nombreDe = [&](const QRegularExpressionMatch &m) -> qint64 {
        auto trobat = lloc.match(m.captured(0));
        if (!trobat.hasMatch())
            trobat = lloc.match(text, m.capturedEnd());
        const int n = trobat.hasMatch() ? trobat.captured(1).toInt() : 1;
        return n >= 1 && n <= nombres.size() ? nombres[n - 1] : nombres.value(0);
    };
    QString out;
    // Position in the source text up to which it has already been copied into the result.
    qsizetype fet = 0;
    for (auto it = grup.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(fet, m.capturedStart() - fet);
        // Trace with {3}: "{S'ha|S'han} importat {%1 contacte|%1 contactes}." The first group has
        // no place inside, so it takes the %1 after it, 3, and becomes "S'han"; the second group
        // has %1 inside and becomes "%1 contactes".
        out += nombreDe(m) == 1 ? m.captured(1) : m.captured(2);
        fet = m.capturedEnd();
    }
    out += text.mid(fet);
    // Whole places only: %1 is not the start of %10.
    QString result;
    fet = 0;
    // Because \d+ is greedy, "%10" is read as place 10 and never as %1 followed by "0".
    for (auto it = lloc.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        const int n = m.captured(1).toInt();
        // A place beyond the given numbers stays as written, for a later arg(); for example, %3
        // with two numbers.
        if (n < 1 || n > nombres.size())
            continue;
        result += out.mid(fet, m.capturedStart() - fet) + QString::number(nombres[n - 1]);
        fet = m.capturedEnd();
    }
    return result + out.mid(fet);
}

} // namespace vz
