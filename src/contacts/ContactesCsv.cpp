#include "contacts/ContactesCsv.h"

#include "core/Cp1252.h"

#include <QStringDecoder>
#include <QUrl>

namespace vz {

namespace {

const QString kSeparador = QStringLiteral(";");
const QString kFiLinia = QStringLiteral("\r\n");

bool caldCometes(const QString &value)
{
    return value.startsWith(u'"') || value.contains(u';') || value.contains(u'"')
        || value.contains(u'\r') || value.contains(u'\n');
}

bool esFiLinia(QChar c)
{
    return c == u'\r' || c == u'\n';
}

} // namespace

const QStringList &campsCsv()
{
    static const QStringList camps{
        QStringLiteral("Nom"),     QStringLiteral("Alies"),   QStringLiteral("Empresa"),
        QStringLiteral("Carrec"),  QStringLiteral("Adreca"),  QStringLiteral("CP"),
        QStringLiteral("Poblacio"), QStringLiteral("Tel"),    QStringLiteral("Fax"),
        QStringLiteral("Mob"),     QStringLiteral("TelCasa"), QStringLiteral("Correu"),
        QStringLiteral("Web")};
    return camps;
}

QString capcaleraCsv()
{
    return QString::fromUtf8(
        "Nombre;Apellidos;Empresa;Puesto;Calle;Código Postal;Población;Teléfono del trabajo;"
        "Fax del trabajo;Móvil;Teléfono particular;Dirección de correo electrónico;"
        "Página Web de la organización;");
}

QString liniaCsv(const QStringList &values)
{
    QString line;
    for (const QString &v : values) {
        if (caldCometes(v)) {
            QString inner = v;
            inner.replace(QLatin1String("\""), QLatin1String("\"\""));
            line += u'"' + inner + u'"';
        } else {
            line += v;
        }
        line += kSeparador;
    }
    return line;
}

QByteArray fitxerCsv(const QList<QStringList> &contactes)
{
    QString text = capcaleraCsv() + kFiLinia;
    for (const QStringList &c : contactes)
        text += liniaCsv(c) + kFiLinia;
    return encodeCp1252(text);
}

QString textFitxerCsv(const QByteArray &bytes)
{
    QByteArray b = bytes;
    const qsizetype nul = b.indexOf('\0');
    if (nul >= 0)
        b.truncate(nul);
    const QByteArray bom("\xEF\xBB\xBF");
    if (b.startsWith(bom))
        return QString::fromUtf8(b.mid(bom.size()));
    bool alt = false;
    for (const char c : b) {
        if (static_cast<unsigned char>(c) > 127) {
            alt = true;
            break;
        }
    }
    if (alt) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(b);
        if (!utf8.hasError())
            return text;
    }
    return decodeCp1252(b);
}

QList<QStringList> registresCsv(const QString &text, QList<int> *linies)
{
    QList<QStringList> registres;
    const qsizetype n = text.size();
    qsizetype p = 0;
    int linia = 1;
    while (p < n) {
        const int inici = linia;
        QStringList valors;
        bool fi = false;
        while (!fi) {
            QString valor;
            if (p < n && text[p] == u'"') {
                // A quoted value runs to the quote that is not doubled, line breaks included.
                ++p;
                while (p < n) {
                    const QChar c = text[p];
                    if (c == u'"') {
                        if (p + 1 < n && text[p + 1] == u'"') {
                            valor += u'"';
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    if (c == u'\n' || (c == u'\r' && !(p + 1 < n && text[p + 1] == u'\n')))
                        ++linia;
                    valor += c;
                    ++p;
                }
            }
            const qsizetype desde = p;
            while (p < n && text[p] != u';' && !esFiLinia(text[p]))
                ++p;
            valor += QStringView(text).mid(desde, p - desde);
            valors << valor;
            if (p < n && text[p] == u';') {
                ++p;
                if (p >= n || esFiLinia(text[p]))
                    fi = true; // the closing separator of the line
            } else {
                fi = true;
            }
        }
        if (p < n) {
            if (text[p] == u'\r' && p + 1 < n && text[p + 1] == u'\n')
                ++p;
            ++p;
            ++linia;
        }
        while (valors.size() > 13)
            valors.removeLast();
        registres << valors;
        if (linies)
            *linies << inici;
    }
    return registres;
}

QString adrecaMailto(const QStringList &adreces)
{
    QStringList parts;
    for (const QString &a : adreces) {
        const QString adreca = a.trimmed();
        if (!adreca.isEmpty())
            parts << QString::fromLatin1(QUrl::toPercentEncoding(adreca, "@!$'()*+:"));
    }
    return QStringLiteral("mailto:") + parts.join(u',');
}

} // namespace vz
