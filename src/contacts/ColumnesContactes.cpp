#include "contacts/ColumnesContactes.h"

#include "core/Cp1252.h"

#include "core/FitxerIni.h"
#include "core/Idioma.h"

#include <QLineEdit>
#include <QToolTip>
#include <QValidator>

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

namespace {

class LimitLlargada : public QValidator
{
public:
    LimitLlargada(QLineEdit *box, int maxim, const QString &avis)
        : QValidator(box)
        , m_box(box)
        , m_maxim(maxim)
        , m_avis(avis)
    {
    }

    State validate(QString &input, int &) const override
    {
        if (input.size() <= m_maxim)
            return Acceptable;
        QToolTip::showText(m_box->mapToGlobal(QPoint(0, m_box->height())),
                           m_avis.arg(m_maxim), m_box);
        return Invalid;
    }

private:
    QLineEdit *m_box;
    int m_maxim;
    QString m_avis;
};

} // namespace

void limitarLlargada(QLineEdit *box, int maxim, const QString &avis)
{
    if (maxim <= 0)
        return;
    box->setMaxLength(32767);
    box->setValidator(new LimitLlargada(box, maxim, avis));
}

} // namespace vz
