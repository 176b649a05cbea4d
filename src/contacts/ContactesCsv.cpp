/*
 * Writes and reads the semicolon-separated contact file and builds mail addresses from e-mail
 * fields. On the writing side, liniaCsv quotes each value only when reading it back needs that,
 * and fitxerCsv adds the header and CR LF line ends, then encodes the whole text at once. On the
 * reading side, the steps run in order: textFitxerCsv turns bytes into text, separadorCsv picks
 * the separator from that text's first line, llegirCsv splits the text into records, and
 * esCapcaleraCsv tells whether the first record is a header. The header test compares names
 * through nomCamp, so spelling, accents and letter case do not matter.
 */
#include "contacts/ContactesCsv.h"

#include "core/Cp1252.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

namespace vz {

namespace {

const QString kSeparador = QStringLiteral(";");
const QString kFiLinia = QStringLiteral("\r\n");

// A value that starts with a double quote must be quoted too, because llegirCsv takes a leading
// quote as the start of a quoted value.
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

// The order must match the first thirteen names of capcaleraCsv, since export writes values in
// this order under that header.
const QStringList &campsCsv()
{
    static const QStringList camps { QStringLiteral("Nom"), QStringLiteral("Alies"),
        QStringLiteral("Empresa"), QStringLiteral("Carrec"), QStringLiteral("Adreca"),
        QStringLiteral("CP"), QStringLiteral("Poblacio"), QStringLiteral("Tel"),
        QStringLiteral("Fax"), QStringLiteral("Mob"), QStringLiteral("TelCasa"),
        QStringLiteral("Correu"), QStringLiteral("Web") };
    return camps;
}

QString capcaleraCsv()
{
    return QString::fromUtf8(
        "Nombre;Apellidos;Empresa;Puesto;Calle;Código Postal;Población;Teléfono del trabajo;"
        "Fax del trabajo;Móvil;Teléfono particular;Dirección de correo electrónico;"
        "Página Web de la organización;Grupo;");
}

// Every value, the last one included, gets a separator after it; for example {"Anna", "a;b"} gives
// Anna;"a;b";.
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

// The UTF-16 marks are checked before the NUL cut below, because UTF-16 text is full of NUL bytes.
QString textFitxerCsv(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    QByteArray b = bytes;
    // Everything after the first NUL is dropped, both for a UTF-8 file and for a Windows-1252
    // file.
    const qsizetype nul = b.indexOf('\0');
    if (nul >= 0)
        b.truncate(nul);
    const QByteArray bom("\xEF\xBB\xBF");
    if (b.startsWith(bom))
        return QString::fromUtf8(b.mid(bom.size()));
    // Pure ASCII skips the UTF-8 attempt; Windows-1252 gives the same characters for it.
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

// Fewer than two bytes can't be judged and return false; a NUL as the first byte suggests
// big-endian order, and a NUL as the second byte suggests little-endian order.
bool utf16SenseMarca(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.size() < 2)
        return false;
    // Text of Latin letters in two bytes each has a NUL in every pair, from the first one on.
    return bytes[0] == '\0' || bytes[1] == '\0';
}

// Only the first line counts, and separators inside quotes are ignored. For "a,b;c,d" there are
// two commas and one semicolon, so "," wins. When tab and ";" tie, ";" wins; when tab and "," tie,
// tab wins.
QChar separadorCsv(const QString &text)
{
    int punticoma = 0, tab = 0, coma = 0;
    bool cometes = false;
    for (const QChar c : text) {
        if (c == u'"')
            cometes = !cometes;
        else if (cometes)
            continue;
        else if (esFiLinia(c))
            break;
        else if (c == u';')
            ++punticoma;
        else if (c == u'\t')
            ++tab;
        else if (c == u',')
            ++coma;
    }
    if (tab > punticoma && tab >= coma)
        return u'\t';
    if (coma > punticoma && coma > tab)
        return u',';
    return u';';
}

namespace {

// Lower case, without accents or the blanks and dots around words: "Código  Postal" and
// "codigo postal" are one name.
QString nomCamp(const QString &text)
{
    // Decomposing the text first splits each accent off its letter, so dropping the non-spacing
    // marks removes the accents.
    const QString nfd = text.normalized(QString::NormalizationForm_D);
    QString out;
    for (const QChar c : nfd) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        // Each run of other characters becomes one blank between words, and blanks before the
        // first word are never added.
        if (c.isLetterOrNumber())
            out += c.toLower();
        else if (!out.isEmpty() && !out.endsWith(u' '))
            out += u' ';
    }
    return out.trimmed();
}

const QSet<QString> &nomsCamps()
{
    // The set is built once, and each name goes through nomCamp so it compares the same way as the
    // values tested against it.
    static const QSet<QString> noms = [] {
        const char *const tots[]
            = { // As this program writes them, and as the mail programs whose layout it follows.
                  "Nombre", "Apellidos", "Empresa", "Puesto", "Calle", "Código Postal", "Población",
                  "Teléfono del trabajo", "Fax del trabajo", "Móvil", "Teléfono particular",
                  "Dirección de correo electrónico", "Página Web de la organización", "Grupo",
                  // The windows' names, in Spanish and in Catalan.
                  "Alias", "Cargo", "Dirección", "Teléfono", "Tel. particular", "Correo", "Web",
                  "Fax", "CP", "Grupos", "Correo electrónico", "Nom", "Alies", "Àlies", "Càrrec",
                  "Adreça", "Codi postal", "Població", "Telèfon", "Mòbil", "Tel. personal",
                  "Telèfon personal", "Correu", "Correu electrònic", "Grup", "Grups",
                  // The database's field names.
                  "Carrec", "Adreca", "Poblacio", "Tel", "Mob", "TelCasa", "E-mail", "Email"
              };
        QSet<QString> s;
        for (const char *n : tots)
            s.insert(nomCamp(QString::fromUtf8(n)));
        return s;
    }();
    return noms;
}

} // namespace

// Example: "Nombre;Apellidos;x;y" has four filled values, two of them names; 2×2 ≥ 4, so it is a
// header.
bool esCapcaleraCsv(const QStringList &values)
{
    if (values.isEmpty() || !nomsCamps().contains(nomCamp(values[0])))
        return false;
    int plens = 0, noms = 0;
    for (const QString &v : values) {
        if (v.trimmed().isEmpty())
            continue;
        ++plens;
        if (nomsCamps().contains(nomCamp(v)))
            ++noms;
    }
    return 2 * noms >= plens;
}

QList<RegistreCsv> llegirCsv(const QString &text, QChar separador, int campsMax)
{
    const qsizetype n = text.size();
    // A line that looks like a record: two separators, or one where the first line has one
    // (a value broken over lines, an address, seldom holds even one).
    int separadorsPrimera = 0;
    for (qsizetype i = 0; i < n && !esFiLinia(text[i]); ++i) {
        if (text[i] == separador)
            ++separadorsPrimera;
    }
    // A first line with no separator still asks for one, and one with three or more asks for two.
    const int semblaRegistre = qBound(1, separadorsPrimera, 2);

    QList<RegistreCsv> registres;
    qsizetype p = 0;
    int linia = 1;
    // Past the line end at q (CR LF as one), counting the line.
    auto passarFiLinia = [&](qsizetype &q, int &l) {
        if (text[q] == u'\r' && q + 1 < n && text[q + 1] == u'\n')
            ++q;
        ++q;
        ++l;
    };
    while (p < n) {
        RegistreCsv registre;
        registre.linia = linia;
        bool fi = false;
        while (!fi) {
            QString valor;
            if (p < n && text[p] == u'"') {
                // A quoted value runs to the quote that is not doubled, line breaks included.
                qsizetype q = p + 1;
                int l = linia;
                bool creuaLinia = false;
                int separadors = 0;
                bool tancat = false;
                while (q < n) {
                    const QChar c = text[q];
                    if (c == u'"') {
                        if (q + 1 < n && text[q + 1] == u'"') {
                            valor += u'"';
                            q += 2;
                            continue;
                        }
                        ++q;
                        tancat = true;
                        break;
                    }
                    if (esFiLinia(c)) {
                        // A line break is judged only when the next one comes, so the value's own
                        // first line is never taken as a record. With two separators needed, "abc
                        // then the line x;y;z makes the reading stop at that line's end.
                        if (creuaLinia && separadors >= semblaRegistre)
                            break;
                        creuaLinia = true;
                        separadors = 0;
                        const qsizetype abans = q;
                        passarFiLinia(q, l);
                        valor += QStringView(text).mid(abans, q - abans);
                        continue;
                    }
                    if (c == separador)
                        ++separadors;
                    valor += c;
                    ++q;
                }
                // The values read before the quote stay in the record, and p, still at the quote,
                // skips only to the end of the quote's own line.
                if (!tancat || (creuaLinia && separadors >= semblaRegistre)) {
                    // A stray quote: the record is reported and the next line read afresh.
                    registre.defecte = RegistreCsv::CometaOberta;
                    while (p < n && !esFiLinia(text[p]))
                        ++p;
                    if (p < n)
                        passarFiLinia(p, linia);
                    break;
                }
                p = q;
                linia = l;
            }
            // Text after a closing quote joins the same value: "ab"c; reads as abc.
            const qsizetype desde = p;
            while (p < n && text[p] != separador && !esFiLinia(text[p]))
                ++p;
            valor += QStringView(text).mid(desde, p - desde);
            registre.valors << valor;
            // A separator just before a line end, or at the end of the text, closes the record, so
            // the ";" that liniaCsv puts after the last value adds no empty value.
            if (p < n && text[p] == separador) {
                ++p;
                if (p >= n || esFiLinia(text[p]))
                    fi = true; // the closing separator of the line
            } else {
                fi = true;
            }
        }
        // A record with a stray quote has already moved past its line end.
        if (registre.defecte == RegistreCsv::Cap) {
            if (p < n)
                passarFiLinia(p, linia);
            // Trailing empty values are removed before the campsMax check, so a line with extra
            // separators at its end is not marked.
            while (registre.valors.size() > 1 && registre.valors.last().isEmpty())
                registre.valors.removeLast();
            if (campsMax > 0 && registre.valors.size() > campsMax)
                registre.defecte = RegistreCsv::MassaCamps;
        }
        registres << registre;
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

QStringList adrecesCorreu(const QString &camp)
{
    QStringList adreces;
    static const QRegularExpression separadors(QStringLiteral("[,;]"));
    static const QRegularExpression blancs(QStringLiteral("\\s+"));
    for (const QString &part : camp.split(separadors, Qt::SkipEmptyParts)) {
        const QString adreca = part.trimmed();
        if (adreca.isEmpty())
            continue;
        // "a@x.cat b@y.es" is two addresses; "Anna Puig <a@x.cat>" is one.
        const QStringList paraules = adreca.split(blancs);
        bool totes = paraules.size() > 1;
        for (const QString &w : paraules)
            totes = totes && w.contains(u'@');
        if (totes)
            adreces << paraules;
        else
            adreces << adreca;
    }
    return adreces;
}

} // namespace vz
