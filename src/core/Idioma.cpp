#include "core/Idioma.h"

#include "core/FitxerIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <array>

namespace vz {

namespace {

QString &dirOverride()
{
    static QString dir;
    return dir;
}

struct Fila
{
    const char *cat;
    const char *cas;
    const char *por;
};

// Order follows TextIntern.
const std::array<Fila, 7> kTextos = {{
    {"Error", "Error", "Error"},
    {"Informació", "Información", "Informaçao"},
    {"Error accedint a: ", "Error accediendo a: ", "Error acccediendo a: "},
    {"Error mostrant finestra", "Error mostrando ventana", "Error mostrando ventana"},
    {"&Sí", "&Sí", "&Sim"},
    {"&No", "&No", "&Nao"},
    {"\"%1\" no és un nombre enter vàlid", "\"%1\" no es un número entero válido",
     "\"%1\" não é um número inteiro válido"},
}};

} // namespace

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
    static const int index = indexIdiomaPer(QLocale::system().language());
    return index;
}

QString textIntern(TextIntern which)
{
    const Fila &f = kTextos[static_cast<std::size_t>(which)];
    switch (IndexIdioma()) {
    case 1:
        return QString::fromUtf8(f.cat);
    case 3:
        return QString::fromUtf8(f.por);
    default:
        return QString::fromUtf8(f.cas);
    }
}

QString dirAplicacio()
{
    if (!dirOverride().isEmpty())
        return dirOverride();
    return QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
}

void setDirAplicacio(const QString &folder)
{
    QString dir = folder;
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
    if (!LlegirIni(fitxerIdioma(), section, keys, texts))
        texts = QStringList(keys.size(), QString());
    return texts;
}

QStringList clausNumerades(const QString &prefix, int first, int last)
{
    QStringList keys;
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
    static QList<QTranslator *> installed;
    for (QTranslator *t : installed) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    installed.clear();
    const QString codi = llegirTextos(QStringLiteral("Idioma"), {QStringLiteral("Codi")}).value(0).trimmed();
    if (codi.isEmpty())
        return false;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalogue : {"qtbase", "qtmultimedia", "qt_help"}) {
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

} // namespace vz
