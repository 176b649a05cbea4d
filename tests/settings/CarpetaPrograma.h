#pragma once
// A program folder of its own for a test: the built language and help files, the active
// language chosen, and the program's folder pointed at it.

#include "core/Idioma.h"

#include <QFile>
#include <QTemporaryDir>

namespace vz::test {

struct CarpetaPrograma
{
    QTemporaryDir dir;

    // `actiu` "Cat" or "Cas" becomes the active language and help; empty leaves none active.
    explicit CarpetaPrograma(const QString &actiu = QStringLiteral("Cat"))
    {
        for (const QString &lang : { QStringLiteral("Cat"), QStringLiteral("Cas") }) {
            for (const QString &ext : { QStringLiteral("lng1"), QStringLiteral("qch") })
                QFile::copy(
                    built(lang, ext), path(QStringLiteral("Zivera300%1.%2").arg(lang, ext)));
        }
        if (!actiu.isEmpty()) {
            QFile::copy(
                built(actiu, QStringLiteral("lng1")), path(QStringLiteral("Zivera300.lng1")));
            QFile::copy(built(actiu, QStringLiteral("qch")), path(QStringLiteral("Zivera300.qch")));
        }
        setDirAplicacio(dir.path());
    }
    ~CarpetaPrograma() { setDirAplicacio({}); }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString ini() const { return path(QStringLiteral("Zivera300.ini")); }

    static QString built(const QString &lang, const QString &ext)
    {
        return QStringLiteral(VUZEDA_PROGRAM_DIR "/Zivera300%1.%2").arg(lang, ext);
    }

    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace vz::test
