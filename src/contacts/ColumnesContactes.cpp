#include "contacts/ColumnesContactes.h"

#include "core/Cp1252.h"

#include "core/FitxerIni.h"
#include "core/Idioma.h"


namespace vz {

bool textBoolea(const QString &text, bool perDefecte)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    return ok ? n != 0 : perDefecte;
}

QStringList clausColumnes()
{
    return clausNumerades(QStringLiteral("Co"), 1, 14);
}

QList<bool> llegirColumnesVisibles(const QString &fitxerIni)
{
    QStringList values;
    LlegirIni(fitxerIni, QStringLiteral("ConfigCont"), clausColumnes(), values);
    QList<bool> visibles;
    for (int i = 0; i < 14; ++i)
        visibles << textBoolea(values.value(i), true);
    return visibles;
}

qsizetype caracterNoDesable(const QString &text)
{
    // Database texts are Windows-1252 bytes: the euro sign goes, "Ω" does not.
    return firstNotCp1252(text);
}

} // namespace vz
