/*
 * Builds an iCalendar file from a diary range. escriureIcs walks the calendar's day comments and
 * diary lines, and an Escriptor collects each property as a folded UTF-8 line ending in CR LF.
 * Text values first pass through escaparTextIcs. Event ends come from fiEsdevenimentIcs, and
 * continuacioIcs picks out the lines that only stretch the note before them rather than making an
 * event of their own. UIDs are built only from user, day and slot, so exporting the same range
 * again gives the same identifiers.
 */
#include "reports/Icalendar.h"

#include <QTimeZone>

#include <algorithm>

namespace vz {

namespace {

const QString kDomini = QStringLiteral("agenda.vuzeda");
constexpr int kOctetsLinia = 75;
// Event length in seconds when the schedule gives no usable period: 1800, half an hour.
constexpr int kPasDefecte = 30 * 60;

QString dataHora(const QDate &dia, const QTime &hora)
{
    // Date, a "T", then the time, with no trailing "Z" and no TZID, which is what keeps the value
    // floating.
    return dia.toString(QStringLiteral("yyyyMMdd")) + u'T'
        + hora.toString(QStringLiteral("HHmmss"));
}

// Only the date and the time: the local zone has no say (a time it skips is still written).
QString dataHora(const QDateTime &moment)
{
    return dataHora(moment.date(), moment.time());
}

QDateTime flotant(const QDate &dia, const QTime &hora)
{
    // Held in UTC so that addSecs never lands in a local hour that is skipped or repeated;
    // dataHora reads back only the date and time fields.
    return QDateTime(dia, hora, Qt::UTC);
}

QString data(const QDate &dia)
{
    return dia.toString(QStringLiteral("yyyyMMdd"));
}

class Escriptor
{
public:
    // Every property is folded here, so callers never add line ends of their own.
    void linia(const QString &text) { m_sortida += plegarLiniaIcs(text.toUtf8()); }
    void propietat(const QString &nom, const QString &valor) { linia(nom + u':' + valor); }
    void text(const QString &nom, const QString &valor) { propietat(nom, escaparTextIcs(valor)); }
    QByteArray sortida() const { return m_sortida; }

private:
    QByteArray m_sortida;
};

} // namespace

QString escaparTextIcs(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    // For example, "a,b" CR LF "c" becomes a\,b\nc, with a literal backslash before the n.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' || c == u';' || c == u',') {
            out += u'\\';
            out += c;
        } else if (c == u'\r') {
            out += QStringLiteral("\\n");
            // A CR LF pair counts as one break, so text with Windows line ends gains no blank
            // lines.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\t' || (c.unicode() >= 0x20 && c.unicode() != 0x7f)) {
            out += c;
        }
        // Other control characters have no place in a text value.
    }
    return out;
}

QByteArray plegarLiniaIcs(const QByteArray &linia)
{
    QByteArray out;
    // Room for roughly three extra bytes (CR LF and a blank) per fold, plus the final CR LF.
    out.reserve(linia.size() + linia.size() / 70 * 3 + 2);
    qsizetype inici = 0;
    int capacitat = kOctetsLinia;
    // A 160-byte ASCII line is cut at 75 and then at 149 (74 more), giving lines of 75, 1+74 and
    // 1+11 octets.
    while (linia.size() - inici > capacitat) {
        qsizetype tall = inici + capacitat;
        // Never inside a UTF-8 sequence: back up to the byte that starts one.
        while (tall > inici && (uchar(linia[tall]) & 0xC0) == 0x80)
            --tall;
        out += linia.mid(inici, tall - inici);
        out += "\r\n ";
        inici = tall;
        capacitat = kOctetsLinia - 1; // the leading blank counts
    }
    out += linia.mid(inici);
    out += "\r\n";
    return out;
}

QDateTime fiEsdevenimentIcs(const QDate &dia, const QTime &hora, const QList<QTime> &hores)
{
    const QDateTime inici = flotant(dia, hora);
    // The slots must be in order, because the first slot later than hora wins; 9:15 with slots
    // 9:00 and 9:30 ends at 9:30.
    for (const QTime &h : hores) {
        if (h > hora)
            return flotant(dia, h);
    }
    int pas = kPasDefecte;
    if (hores.size() >= 2) {
        // With slots 9:30 and 10:00, a line at 10:00 ends at 10:30. A last slot of 23:30 rolls
        // over to 00:00 of the next day. Equal or decreasing last slots leave the 30-minute
        // default.
        const int darrer = hores[hores.size() - 2].secsTo(hores.last());
        if (darrer > 0)
            pas = darrer;
    }
    return inici.addSecs(pas);
}

bool continuacioIcs(const QString &nota)
{
    // "<< <" counts as a continuation; "<<a", "<" and an empty note do not.
    const QString t = nota.trimmed();
    if (!t.startsWith(QLatin1String("<<")))
        return false;
    for (const QChar ch : t) {
        if (ch != u'<' && ch != u' ')
            return false;
    }
    return true;
}

int citesIcs(const DiariInterval &diari)
{
    return int(std::count_if(diari.linies.begin(), diari.linies.end(),
        [](const LiniaDiari &l) { return !continuacioIcs(l.nota); }));
}

QString uidIcs(int usuari, const QDate &dia, const QTime &hora)
{
    return QStringLiteral("diari-%1-%2T%3@%4")
        .arg(usuari)
        .arg(data(dia), hora.toString(QStringLiteral("HHmmss")), kDomini);
}

QString uidComentariIcs(int usuari, const QDate &dia)
{
    return QStringLiteral("comentari-%1-%2@%3").arg(usuari).arg(data(dia), kDomini);
}

QByteArray escriureIcs(const CalendariIcs &c)
{
    Escriptor e;
    // DTSTAMP is the only value written in UTC, marked with "Z".
    const QString stamp = dataHora(c.marcaTemps.toUTC()) + u'Z';
    e.propietat(QStringLiteral("BEGIN"), QStringLiteral("VCALENDAR"));
    e.propietat(QStringLiteral("VERSION"), QStringLiteral("2.0"));
    e.propietat(QStringLiteral("PRODID"), QStringLiteral("-//Vuzeda//Agenda 3.00//CA"));
    e.propietat(QStringLiteral("CALSCALE"), QStringLiteral("GREGORIAN"));
    if (!c.nomUsuari.isEmpty())
        e.text(QStringLiteral("X-WR-CALNAME"), c.nomUsuari);

    for (const ComentariDia &com : c.diari.comentaris) {
        e.propietat(QStringLiteral("BEGIN"), QStringLiteral("VEVENT"));
        e.propietat(QStringLiteral("UID"), uidComentariIcs(c.usuari, com.dia));
        e.propietat(QStringLiteral("DTSTAMP"), stamp);
        e.propietat(QStringLiteral("DTSTART;VALUE=DATE"), data(com.dia));
        // An all-day DTEND is exclusive, so a one-day event ends on the following date.
        e.propietat(QStringLiteral("DTEND;VALUE=DATE"), data(com.dia.addDays(1)));
        e.text(QStringLiteral("SUMMARY"), com.com1.isEmpty() ? com.com2 : com.com1);
        if (!com.com1.isEmpty() && !com.com2.isEmpty())
            e.text(QStringLiteral("DESCRIPTION"), com.com1 + u'\n' + com.com2);
        // Comments do not mark the day as busy.
        e.propietat(QStringLiteral("TRANSP"), QStringLiteral("TRANSPARENT"));
        e.propietat(QStringLiteral("END"), QStringLiteral("VEVENT"));
    }

    // A line of arrows continues the note above it: that event lasts until this slot ends.
    QList<std::pair<const LiniaDiari *, QDateTime>> cites;
    // A continuation line only extends the last kept note when that note is on the same day;
    // otherwise it is dropped. The pointers stay valid because c lives for the whole call.
    for (const LiniaDiari &l : c.diari.linies) {
        const QDateTime fi = fiEsdevenimentIcs(l.dia, l.hora, c.hores);
        if (!continuacioIcs(l.nota))
            cites.append({ &l, fi });
        else if (!cites.isEmpty() && cites.last().first->dia == l.dia)
            cites.last().second = fi;
    }
    for (const auto &[l, fi] : cites) {
        e.propietat(QStringLiteral("BEGIN"), QStringLiteral("VEVENT"));
        e.propietat(QStringLiteral("UID"), uidIcs(c.usuari, l->dia, l->hora));
        e.propietat(QStringLiteral("DTSTAMP"), stamp);
        e.propietat(QStringLiteral("DTSTART"), dataHora(l->dia, l->hora));
        e.propietat(QStringLiteral("DTEND"), dataHora(fi));
        e.text(QStringLiteral("SUMMARY"), l->nota);
        if (l->avis) {
            e.propietat(QStringLiteral("BEGIN"), QStringLiteral("VALARM"));
            e.propietat(QStringLiteral("ACTION"), QStringLiteral("DISPLAY"));
            e.text(QStringLiteral("DESCRIPTION"), l->nota);
            // Fires at the event's start.
            e.propietat(QStringLiteral("TRIGGER"), QStringLiteral("PT0S"));
            e.propietat(QStringLiteral("END"), QStringLiteral("VALARM"));
        }
        e.propietat(QStringLiteral("END"), QStringLiteral("VEVENT"));
    }
    e.propietat(QStringLiteral("END"), QStringLiteral("VCALENDAR"));
    return e.sortida();
}

} // namespace vz
