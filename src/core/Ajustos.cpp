/*
 * Turns setting values into stored text and back, and reads or writes the keys of one section
 * through LlegirIni and EscriureIni. A read collects the section and key names of its keys, checks
 * they share one section, and reads them all in one pass; each text then goes through valorValid,
 * and perDefecte fills in when it gives none. An Escriptura gathers key and text pairs with
 * posarText, and desar writes them all in one EscriureIni call.
 */
#include "core/Ajustos.h"

#include "core/ColorsVistes.h"
#include "core/FitxerIni.h"

namespace vz {

QString fitxerAjustos(const QString &carpeta)
{
    // "/opt/z" gives "/opt/z/Zivera300.ini"; "C:\z\" gets no extra "/".
    const bool separador = carpeta.endsWith(u'/') || carpeta.endsWith(u'\\');
    return carpeta + (separador ? QString() : QStringLiteral("/"))
        + QStringLiteral("Zivera300.ini");
}

QString textAjust(const QString &valor)
{
    return valor;
}
QString textAjust(int valor)
{
    return QString::number(valor);
}
QString textAjust(bool valor)
{
    return textIni(valor);
}
QString textAjust(const QColor &valor)
{
    return QString::number(valorIni(valor));
}

std::optional<QString> valorValid(const Clau<QString> &, const QString &text)
{
    // An empty text, as a missing key reads, falls back to the key's default.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
std::optional<int> valorValid(const Clau<int> &, const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}
std::optional<bool> valorValid(const Clau<bool> &clau, const QString &text)
{
    const QString t = text.trimmed();
    // Never empty: a missing key or "true" in lower case reads false, not the default.
    if (clau.nomesTrue)
        return t == QLatin1String("True");
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // "-1" reads true, "0" false; "yes" reads nothing, so the default applies.
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    return ok ? std::optional<bool>(n != 0) : std::nullopt;
}
std::optional<QColor> valorValid(const Clau<QColor> &, const QString &text)
{
    bool ok = false;
    // toUInt refuses negative texts, which then take the default; "255" is pure red.
    const quint32 bgr = text.trimmed().toUInt(&ok);
    return ok ? std::optional<QColor>(colorIni(bgr)) : std::nullopt;
}

QString perDefecte(const Clau<QString> &clau)
{
    return QString::fromLatin1(clau.perDefecte);
}
int perDefecte(const Clau<int> &clau)
{
    return clau.perDefecte;
}
bool perDefecte(const Clau<bool> &clau)
{
    return clau.perDefecte;
}
QColor perDefecte(const Clau<QColor> &clau)
{
    return colorIni(clau.perDefecte);
}

bool Ajustos::llegir(
    const char *const *seccions, std::size_t n, const QStringList &claus, QStringList &valors) const
{
    valors.clear();
    // No keys: the file is never opened.
    if (n == 0)
        return true;
    for (std::size_t i = 1; i < n; ++i)
        Q_ASSERT(qstrcmp(seccions[i], seccions[0]) == 0);
    // Only the first section is passed, so all keys must share it.
    return LlegirIni(m_fitxer, QLatin1String(seccions[0]), claus, valors);
}

Ajustos::Escriptura &Ajustos::Escriptura::posarText(
    const char *seccio, const char *nom, const QString &text)
{
    // Each key put must belong to the section the write was opened with.
    Q_ASSERT(qstrcmp(seccio, m_seccio) == 0);
    m_claus << QLatin1String(nom);
    m_valors << text;
    return *this;
}

bool Ajustos::Escriptura::desar()
{
    // m_claus and m_valors stay the same length, as posarText appends to both.
    return EscriureIni(m_fitxer, QLatin1String(m_seccio), m_claus, m_valors);
}

} // namespace vz
