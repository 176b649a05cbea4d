#include "contacts/VCard.h"

#include "core/Cp1252.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>

namespace vz {

namespace {

// The labels of the note's lines that carry the alias and the web; the reading also takes the
// alias under its Catalan name, as a person may write it by hand.
const QString kEtiquetaAlies = QStringLiteral("Alias");
const QString kEtiquetaWeb = QStringLiteral("Web");

// ----------------------------------------------------------------------------------------------
// Writing

// A text value with the four characters that mean something inside a value escaped.
QString escapar(const QString &valor)
{
    QString out;
    out.reserve(valor.size() + 8);
    for (qsizetype i = 0; i < valor.size(); ++i) {
        const QChar c = valor[i];
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u',')
            out += QLatin1String("\\,");
        else if (c == u';')
            out += QLatin1String("\\;");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r') {
            if (i + 1 < valor.size() && valor[i + 1] == u'\n')
                ++i;
            out += QLatin1String("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

// One content line, folded so that no line has more than 75 octets before its CR LF; a fold
// never falls inside a character's UTF-8 bytes.
void escriureLinia(QByteArray &out, const QString &linia)
{
    const QByteArray b = linia.toUtf8();
    qsizetype pos = 0;
    qsizetype maxim = 75;
    while (b.size() - pos > maxim) {
        qsizetype tall = pos + maxim;
        while (tall > pos && (uchar(b[tall]) & 0xC0) == 0x80)
            --tall;
        out.append(b.constData() + pos, tall - pos);
        out += "\r\n ";
        pos = tall;
        maxim = 74; // the leading blank counts
    }
    out.append(b.constData() + pos, b.size() - pos);
    out += "\r\n";
}

void escriureTargeta(QByteArray &out, const QStringList &c, VersioVCard versio)
{
    auto v = [&c](CampVCard camp) { return c.value(camp); };
    escriureLinia(out, QStringLiteral("BEGIN:VCARD"));
    escriureLinia(out,
        versio == VersioVCard::V4 ? QStringLiteral("VERSION:4.0") : QStringLiteral("VERSION:3.0"));
    escriureLinia(out, QStringLiteral("FN:") + escapar(v(vcNom)));
    // The name as the family name: splitting it into given and family names would be a guess.
    escriureLinia(out, QStringLiteral("N:") + escapar(v(vcNom)) + QStringLiteral(";;;;"));
    if (!v(vcEmpresa).isEmpty())
        escriureLinia(out, QStringLiteral("ORG:") + escapar(v(vcEmpresa)));
    if (!v(vcCarrec).isEmpty())
        escriureLinia(out, QStringLiteral("TITLE:") + escapar(v(vcCarrec)));
    if (!v(vcAdreca).isEmpty() || !v(vcPoblacio).isEmpty() || !v(vcCp).isEmpty())
        escriureLinia(out,
            QStringLiteral("ADR;TYPE=work:;;%1;%2;;%3;")
                .arg(escapar(v(vcAdreca)), escapar(v(vcPoblacio)), escapar(v(vcCp))));
    const struct
    {
        CampVCard camp;
        const char *tipus;
    } telefons[] = { { vcTel, "work,voice" }, { vcFax, "work,fax" }, { vcMob, "cell,voice" },
        { vcTelCasa, "home,voice" } };
    for (const auto &t : telefons) {
        if (!v(t.camp).isEmpty())
            escriureLinia(out,
                QStringLiteral("TEL;TYPE=%1:").arg(QLatin1String(t.tipus)) + escapar(v(t.camp)));
    }
    if (!v(vcCorreu).isEmpty())
        escriureLinia(out, QStringLiteral("EMAIL:") + escapar(v(vcCorreu)));
    QStringList nota;
    if (!v(vcAlies).isEmpty())
        nota << kEtiquetaAlies + QStringLiteral(": ") + v(vcAlies);
    if (!v(vcWeb).isEmpty())
        nota << kEtiquetaWeb + QStringLiteral(": ") + v(vcWeb);
    if (!nota.isEmpty())
        escriureLinia(out, QStringLiteral("NOTE:") + escapar(nota.join(u'\n')));
    if (!v(vcGrup).isEmpty())
        escriureLinia(out, QStringLiteral("CATEGORIES:") + escapar(v(vcGrup)));
    escriureLinia(out, QStringLiteral("END:VCARD"));
}

// ----------------------------------------------------------------------------------------------
// Reading

struct Linia
{
    QByteArray text;
    int numero = 0;
};

// A content line taken apart: the name without its group ("item1." of some programs), the
// parameters with their names in upper case (empty for the bare ones of 2.1, "WORK"), values
// without their quotes.
struct Propietat
{
    QByteArray nom;
    QList<std::pair<QByteArray, QByteArray>> parametres;
    QByteArray valor;
    int linia = 0;

    QList<QByteArray> valorsDe(const QByteArray &parametre) const
    {
        QList<QByteArray> out;
        for (const auto &[k, v] : parametres) {
            if (k == parametre)
                out << v;
        }
        return out;
    }
    // TYPE values and bare parameters, in lower case, lists split.
    QList<QByteArray> tipus() const
    {
        QList<QByteArray> out;
        for (const auto &[k, v] : parametres) {
            if (k == "TYPE" || k.isEmpty()) {
                for (const QByteArray &t : v.split(','))
                    out << t.trimmed().toLower();
            }
        }
        return out;
    }
    bool preferit() const { return !valorsDe("PREF").isEmpty() || tipus().contains("pref"); }
    QByteArray codificacio() const
    {
        for (const auto &[k, v] : parametres) {
            const QByteArray u = v.toUpper();
            if (k == "ENCODING" || (k.isEmpty() && (u == "QUOTED-PRINTABLE" || u == "BASE64")))
                return u;
        }
        return {};
    }
};

// Physical lines, then logical ones: a line that starts with a blank continues the one before
// it (the blank dropped), and so does the line after a quoted-printable value that ends with
// "=" (a soft line break of 2.1).
QList<Linia> liniesLogiques(const QByteArray &bytes)
{
    QList<Linia> out;
    bool qp = false;
    int numero = 0;
    qsizetype pos = 0;
    const qsizetype n = bytes.size();
    while (pos < n) {
        qsizetype fi = pos;
        while (fi < n && bytes[fi] != '\r' && bytes[fi] != '\n')
            ++fi;
        const QByteArray fisica = bytes.mid(pos, fi - pos);
        ++numero;
        pos = fi;
        if (pos < n && bytes[pos] == '\r')
            ++pos;
        if (pos < n && bytes[pos] == '\n' && (pos == fi || bytes[pos - 1] == '\r'))
            ++pos;

        if (!out.isEmpty() && qp && out.last().text.endsWith('=')) {
            out.last().text.chop(1);
            out.last().text += fisica;
            continue;
        }
        if (!out.isEmpty() && !fisica.isEmpty() && (fisica[0] == ' ' || fisica[0] == '\t')) {
            out.last().text += fisica.mid(1);
            continue;
        }
        if (fisica.trimmed().isEmpty()) {
            qp = false;
            continue;
        }
        out.append({ fisica, numero });
        const qsizetype dosPunts = fisica.indexOf(':');
        qp = dosPunts > 0 && fisica.left(dosPunts).toUpper().contains("QUOTED-PRINTABLE");
    }
    return out;
}

bool partirPropietat(const Linia &linia, Propietat &p)
{
    const QByteArray &t = linia.text;
    // The value starts after the first colon outside a quoted parameter value.
    qsizetype dosPunts = -1;
    bool cometes = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == '"')
            cometes = !cometes;
        else if (t[i] == ':' && !cometes) {
            dosPunts = i;
            break;
        }
    }
    if (dosPunts <= 0)
        return false;
    p.linia = linia.numero;
    p.valor = t.mid(dosPunts + 1);
    QList<QByteArray> parts;
    QByteArray actual;
    cometes = false;
    for (qsizetype i = 0; i < dosPunts; ++i) {
        const char c = t[i];
        if (c == '"') {
            cometes = !cometes;
        } else if (c == ';' && !cometes) {
            parts << actual;
            actual.clear();
        } else {
            actual += c;
        }
    }
    parts << actual;
    p.nom = parts[0].trimmed().toUpper();
    const qsizetype punt = p.nom.lastIndexOf('.');
    if (punt >= 0)
        p.nom = p.nom.mid(punt + 1);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype igual = parts[i].indexOf('=');
        if (igual < 0)
            p.parametres.append({ QByteArray(), parts[i].trimmed() });
        else
            p.parametres.append(
                { parts[i].left(igual).trimmed().toUpper(), parts[i].mid(igual + 1).trimmed() });
    }
    return true;
}

int valorHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray quotedPrintable(const QByteArray &valor)
{
    QByteArray out;
    out.reserve(valor.size());
    for (qsizetype i = 0; i < valor.size(); ++i) {
        const int alt = valor[i] == '=' && i + 2 < valor.size() ? valorHex(valor[i + 1]) : -1;
        const int baix = alt >= 0 ? valorHex(valor[i + 2]) : -1;
        if (baix >= 0) {
            out += char(alt * 16 + baix);
            i += 2;
        } else {
            out += valor[i]; // a stray "=" stays as written
        }
    }
    return out;
}

QString utf8OCp1252(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? decodeCp1252(bytes) : text;
}

// The value's text, or false when its CHARSET is not known here.
bool textValor(const Propietat &p, QString &text)
{
    const QByteArray bytes
        = p.codificacio() == "QUOTED-PRINTABLE" ? quotedPrintable(p.valor) : p.valor;
    const QList<QByteArray> jocs = p.valorsDe("CHARSET");
    if (jocs.isEmpty()) {
        text = utf8OCp1252(bytes);
        return true;
    }
    const QByteArray joc = jocs.first().toUpper();
    if (joc == "UTF-8" || joc == "UTF8") {
        text = QString::fromUtf8(bytes);
    } else if (joc == "ISO-8859-1" || joc == "LATIN1" || joc == "WINDOWS-1252" || joc == "CP1252"
        || joc == "US-ASCII" || joc == "ASCII") {
        // Programs that said ISO-8859-1 wrote Windows-1252 as often as not; the two agree on
        // every printable character of ISO-8859-1.
        text = decodeCp1252(bytes);
    } else {
        QStringDecoder decoder(joc.constData());
        if (!decoder.isValid())
            return false;
        text = decoder.decode(bytes);
        if (decoder.hasError())
            return false;
    }
    return true;
}

// The value split at `separador` (none: not split) outside escapes, the escapes undone: in
// 3.0 and 4.0 "\\", "\,", "\;" and "\n"; 2.1 escapes only its separators. Any other
// backslash stays as written.
QStringList partir(const QString &valor, QChar separador, bool v21)
{
    QStringList out;
    QString actual;
    for (qsizetype i = 0; i < valor.size(); ++i) {
        const QChar c = valor[i];
        if (c == u'\\' && i + 1 < valor.size()) {
            const QChar seguent = valor[i + 1];
            if (seguent == u';' || seguent == u',' || seguent == u'\\') {
                actual += seguent;
                ++i;
                continue;
            }
            if (!v21 && (seguent == u'n' || seguent == u'N')) {
                actual += u'\n';
                ++i;
                continue;
            }
            actual += c;
        } else if (!separador.isNull() && c == separador) {
            out << actual;
            actual.clear();
        } else {
            actual += c;
        }
    }
    out << actual;
    return out;
}

QString ajuntarNoBuits(const QStringList &parts, const QString &separador)
{
    QStringList plens;
    for (const QString &p : parts) {
        if (!p.trimmed().isEmpty())
            plens << p;
    }
    return plens.join(separador);
}

// Values of one kind: the preferred first, then in the card's order, each once.
struct Llista
{
    QStringList preferits;
    QStringList altres;
    void afegir(const QString &v, bool preferit)
    {
        if (v.isEmpty() || preferits.contains(v) || altres.contains(v))
            return;
        (preferit ? preferits : altres) << v;
    }
    QStringList tots() const { return preferits + altres; }
};

// The book's field of a TEL by its types: fax, mobile, home, else work.
CampVCard campTelefon(const QList<QByteArray> &tipus)
{
    if (tipus.contains("fax"))
        return vcFax;
    if (tipus.contains("cell") || tipus.contains("mobile") || tipus.contains("iphone"))
        return vcMob;
    if (tipus.contains("home") && !tipus.contains("work"))
        return vcTelCasa;
    return vcTel;
}

// Where a note line "Alias: x" or "Web: x" goes, with its value after the colon and one blank.
CampVCard campNota(const QString &linia, QString &valor)
{
    const qsizetype dosPunts = linia.indexOf(u':');
    if (dosPunts <= 0)
        return kCampsVCard;
    const QString etiqueta = linia.left(dosPunts).trimmed().toCaseFolded();
    valor = linia.mid(dosPunts + 1);
    if (valor.startsWith(u' '))
        valor.remove(0, 1);
    if (etiqueta == kEtiquetaAlies.toCaseFolded() || etiqueta == QStringLiteral("alies")
        || etiqueta == QString::fromUtf8("àlies"))
        return vcAlies;
    if (etiqueta == kEtiquetaWeb.toCaseFolded())
        return vcWeb;
    return kCampsVCard;
}

TargetaVCard llegirTargeta(const QList<Propietat> &props, int linia)
{
    TargetaVCard t;
    t.linia = linia;
    t.valors = QStringList(kCampsVCard);
    bool v21 = false;
    for (const Propietat &p : props) {
        if (p.nom == "VERSION")
            v21 = p.valor.trimmed() == "2.1";
    }
    QString fn;
    QString nomN;
    Llista llistes[kCampsVCard];
    QStringList adreces; // the first one goes to the fields
    QList<QStringList> adrecesParts;
    QList<bool> adrecesPreferides;
    auto sobrant = [&t](const char *nom, const QString &valor) {
        if (!valor.trimmed().isEmpty())
            t.sobrants << QLatin1String(nom) + QStringLiteral(": ") + valor;
    };
    for (const Propietat &p : props) {
        static const QList<QByteArray> usades { "FN", "N", "NICKNAME", "ORG", "TITLE", "ADR", "TEL",
            "EMAIL", "URL", "NOTE", "CATEGORIES" };
        if (!usades.contains(p.nom))
            continue;
        const QByteArray codificacio = p.codificacio();
        if (codificacio == "B" || codificacio == "BASE64")
            continue;
        QString text;
        if (!textValor(p, text)) {
            t.defecte = TargetaVCard::JocDesconegut;
            t.detall = QString::fromLatin1(p.valorsDe("CHARSET").value(0));
            return t;
        }
        const bool preferit = p.preferit();
        if (p.nom == "FN") {
            if (fn.isEmpty())
                fn = partir(text, QChar(), v21).join(QString());
        } else if (p.nom == "N") {
            // Family; given; additional; prefix; suffix, read as people write a name.
            const QStringList n = partir(text, u';', v21);
            if (nomN.isEmpty())
                nomN
                    = ajuntarNoBuits({ n.value(3), n.value(1), n.value(2), n.value(0), n.value(4) },
                        QStringLiteral(" "));
        } else if (p.nom == "NICKNAME") {
            for (const QString &a : partir(text, u',', v21))
                llistes[vcAlies].afegir(a, preferit);
        } else if (p.nom == "ORG") {
            const QStringList parts = partir(text, u';', v21);
            llistes[vcEmpresa].afegir(parts.value(0), preferit);
            sobrant("ORG", ajuntarNoBuits(parts.mid(1), QStringLiteral(", ")));
        } else if (p.nom == "TITLE") {
            llistes[vcCarrec].afegir(partir(text, QChar(), v21).join(QString()), preferit);
        } else if (p.nom == "ADR") {
            const QStringList parts = partir(text, u';', v21);
            adrecesParts << parts;
            adrecesPreferides << preferit;
        } else if (p.nom == "TEL") {
            QString numero = partir(text, QChar(), v21).join(QString());
            if (numero.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                numero.remove(0, 4);
            llistes[campTelefon(p.tipus())].afegir(numero, preferit);
        } else if (p.nom == "EMAIL") {
            llistes[vcCorreu].afegir(partir(text, QChar(), v21).join(QString()), preferit);
        } else if (p.nom == "URL") {
            llistes[vcWeb].afegir(partir(text, QChar(), v21).join(QString()), preferit);
        } else if (p.nom == "NOTE") {
            QString nota = partir(text, QChar(), v21).join(QString());
            nota.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
            for (const QString &l : nota.split(u'\n')) {
                QString valor;
                const CampVCard camp = campNota(l, valor);
                if (camp != kCampsVCard)
                    llistes[camp].afegir(valor, true); // the note's own alias and web first
                else
                    sobrant("NOTE", l);
            }
        } else if (p.nom == "CATEGORIES") {
            for (const QString &g : partir(text, u',', v21)) {
                if (v21) {
                    for (const QString &h : g.split(u';'))
                        llistes[vcGrup].afegir(h.trimmed(), false);
                } else {
                    llistes[vcGrup].afegir(g.trimmed(), preferit);
                }
            }
        }
    }

    t.valors[vcNom] = fn.isEmpty() ? nomN : fn;
    static const struct
    {
        CampVCard camp;
        const char *nom;
    } llistats[] = { { vcAlies, "NICKNAME" }, { vcEmpresa, "ORG" }, { vcCarrec, "TITLE" },
        { vcTel, "TEL" }, { vcFax, "TEL" }, { vcMob, "TEL" }, { vcTelCasa, "TEL" },
        { vcCorreu, "EMAIL" }, { vcWeb, "URL" }, { vcGrup, "CATEGORIES" } };
    for (const auto &l : llistats) {
        const QStringList tots = llistes[l.camp].tots();
        t.valors[l.camp] = tots.value(0);
        for (qsizetype i = 1; i < tots.size(); ++i)
            sobrant(l.nom, tots[i]);
    }
    // ADR: post office box; extended address; street; locality; region; postal code; country.
    // The book keeps the street, the town and the postal code of the first (the preferred).
    qsizetype primera = adrecesPreferides.indexOf(true);
    if (primera < 0 && !adrecesParts.isEmpty())
        primera = 0;
    for (qsizetype i = 0; i < adrecesParts.size(); ++i) {
        const QStringList &a = adrecesParts[i];
        if (i == primera) {
            t.valors[vcAdreca] = a.value(2);
            t.valors[vcPoblacio] = a.value(3);
            t.valors[vcCp] = a.value(5);
            sobrant("ADR",
                ajuntarNoBuits(
                    { a.value(0), a.value(1), a.value(4), a.value(6) }, QStringLiteral(", ")));
        } else {
            sobrant("ADR", ajuntarNoBuits(a, QStringLiteral(", ")));
        }
    }
    return t;
}

bool esLinia(const Propietat &p, const char *nom)
{
    return p.nom == nom && p.valor.trimmed().toUpper() == "VCARD";
}

} // namespace

QByteArray fitxerVCard(const QList<QStringList> &contactes, VersioVCard versio)
{
    QByteArray out;
    out.reserve(contactes.size() * 256);
    for (const QStringList &c : contactes)
        escriureTargeta(out, c, versio);
    return out;
}

QList<TargetaVCard> llegirVCard(const QByteArray &bytes)
{
    QByteArray text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    else if (text.startsWith("\xFF\xFE"))
        text = QString(QStringDecoder(QStringDecoder::Utf16LE).decode(text.mid(2))).toUtf8();
    else if (text.startsWith("\xFE\xFF"))
        text = QString(QStringDecoder(QStringDecoder::Utf16BE).decode(text.mid(2))).toUtf8();

    QList<TargetaVCard> out;
    QList<Propietat> props;
    int inici = 0; // the BEGIN line of the open card, 0 when none is open
    auto tancar = [&](bool sencera) {
        out << llegirTargeta(props, inici);
        if (!sencera && out.last().defecte == TargetaVCard::Cap)
            out.last().defecte = TargetaVCard::SenseFinal;
        props.clear();
        inici = 0;
    };
    for (const Linia &l : liniesLogiques(text)) {
        Propietat p;
        if (!partirPropietat(l, p))
            continue;
        if (esLinia(p, "BEGIN")) {
            if (inici > 0)
                tancar(false);
            inici = l.numero;
        } else if (esLinia(p, "END")) {
            if (inici > 0)
                tancar(true);
        } else if (inici > 0) {
            props << p;
        }
    }
    if (inici > 0)
        tancar(false);
    return out;
}

} // namespace vz
