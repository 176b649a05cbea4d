// Laying a report project out page by page; reading its XML file is in ReportXml.cpp.
#include "reports/ReportProject.h"

#include "reports/Renderers.h"

#include "core/ColorsVistes.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QTime>

#include <cmath>

namespace vz {

namespace {
// A null value prints as nothing; a format applies only to times, dates and date-times, and any
// other value is printed by QVariant::toString with the format ignored.
QString fieldText(const QVariant &v, const QString &format)
{
    if (v.isNull())
        return {};
    if (!format.isEmpty()) {
        if (v.typeId() == QMetaType::QTime)
            return v.toTime().toString(format);
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(format);
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(format);
    }
    return v.toString();
}

QColor colourOf(const QVariant &v)
{
    // A null colour value gives black; otherwise the number is passed to colorIni as a 32-bit
    // value.
    if (v.isNull())
        return Qt::black;
    return colorIni(quint32(v.toLongLong()));
}

// A band made ready for a page: its drawing operations relative to the band's top and the
// height it takes once its wrapped texts have their lines.
struct BuiltBand
{
    QList<DrawOp> ops;
    int height = 0;
    bool empty = true; // no text with something in it
};

// Lays the bands out page by page.
class Layout
{
public:
    // If the report has several page header or page footer bands, the last of each kind is the one
    // used.
    Layout(const ReportDef &def, const ReportConnections &connections)
        : m_def(def)
        , m_connections(connections)
    {
        for (const ReportBand &b : def.bands) {
            if (b.kind == QLatin1String("pageheader"))
                m_header = &b;
            else if (b.kind == QLatin1String("pagefooter"))
                m_footer = &b;
        }
    }

    QList<QList<DrawOp>> run()
    {
        // Bands are taken in definition order: title and summary once without data, detail and
        // group once per row of their connection; header and footer are drawn only by startPage
        // and endPage, and any other kind is ignored.
        startPage();
        for (const ReportBand &b : m_def.bands) {
            if (b.kind == QLatin1String("title") || b.kind == QLatin1String("summary"))
                place(b, nullptr, -1);
            else if (b.kind == QLatin1String("detail") || b.kind == QLatin1String("group"))
                dataBand(b, nullptr);
        }
        endPage();
        // Page numbers are known only once the last page exists, so [Page] and [Pages] are
        // replaced at the end: on page 2 of 3, 'Page [Page] of [Pages]' becomes 'Page 2 of 3'.
        const QString total = QString::number(m_pages.size());
        for (int p = 0; p < m_pages.size(); ++p)
            for (DrawOp &op : m_pages[p])
                if (op.kind == DrawOp::Text && op.text.contains(u'['))
                    op.text.replace(QLatin1String("[Page]"), QString::number(p + 1))
                        .replace(QLatin1String("[Pages]"), total);
        return m_pages;
    }

private:
    // The group whose rows are being printed, by band, data and row, so that its heading can be
    // repeated on a new page.
    struct OpenGroup
    {
        const ReportBand *band = nullptr;
        const ReportConnection *data = nullptr;
        int row = -1;
    };

    const ReportConnection &connection(const QString &name) const
    {
        const auto it = m_connections.constFind(name);
        // A connection that is missing or lacks its row count or value callback stops the run with
        // a ReportError.
        if (it == m_connections.constEnd() || !it->rowCount || !it->value)
            throw ReportError(QStringLiteral("no data connection \"%1\"").arg(name).toStdString());
        return *it;
    }

    int bottomLimit() const
    {
        // The lowest y the body may reach: paper height less the bottom margin and the room kept
        // for the footer.
        return m_def.height - m_def.bottom - (m_footer ? m_footer->height : 0);
    }

    void startPage()
    {
        m_pages.append(QList<DrawOp>());
        m_y = m_def.top;
        if (m_header)
            emitBuilt(build(*m_header, nullptr, -1, false));
        // m_bodyStart marks where the body begins on this page, so place can tell whether anything
        // has been put on it yet.
        m_bodyStart = m_y;
        // The rows of a group that goes on here come under its heading again.
        if (m_group.band && m_group.band->repeat)
            emitBuilt(build(*m_group.band, m_group.data, m_group.row, true));
    }

    void endPage()
    {
        if (m_footer) {
            // The footer sits at the foot of the page however much of the body is filled.
            m_y = m_def.height - m_def.bottom - m_footer->height;
            emitBuilt(build(*m_footer, nullptr, -1, false));
        }
    }

    // `keep` is the room needed below the band as well (a heading is not left alone at the
    // foot of a page).
    void place(const ReportBand &band, const ReportConnection *data, int row, int keep = 0)
    {
        const BuiltBand built = build(band, data, row, false);
        // An optional band with no text in it is left out and takes no room.
        if (band.optional && built.empty)
            return;
        // With nothing on the page yet, a band that does not fit is placed anyway and runs past
        // the limit, since a new page would give it no more room.
        if (m_y + built.height + keep > bottomLimit() && m_y > m_bodyStart) {
            endPage();
            startPage();
        }
        emitBuilt(built);
    }

    BuiltBand build(
        const ReportBand &band, const ReportConnection *data, int row, bool continued) const
    {
        struct Resolved
        {
            DrawOp op;
            QStringList lines; // wrapped texts only
        };
        QList<Resolved> items;
        struct Growth
        {
            int from; // items at or below this height move down ...
            int extra; // ... by this much
        };
        QList<Growth> growths;
        BuiltBand out;
        for (const ReportItem &item : band.items) {
            // Items marked continued appear only when a group heading is repeated on a new page.
            if (item.continued && !continued)
                continue;
            Resolved r { item.op, {} };
            if (item.kind == ReportItem::Field) {
                if (!data)
                    throw ReportError("a data field outside a data band");
                // A field takes its text from the current row's column named by the item, and its
                // colour, if given, from another column.
                r.op.text = fieldText(data->value(row, item.text), item.format);
                if (!item.colourSource.isEmpty())
                    r.op.colour = colourOf(data->value(row, item.colourSource));
            } else if (item.kind == ReportItem::Text) {
                r.op.text = item.text;
            }
            // A band stays empty while none of its texts has anything but spaces; lines and
            // rectangles do not count.
            if (r.op.kind == DrawOp::Text && !r.op.text.trimmed().isEmpty())
                out.empty = false;
            // A wrapped text keeps its box height for the first line; each extra line adds one
            // pitch, and everything at or below the box's bottom edge is pushed down by that
            // total.
            if (r.op.kind == DrawOp::Text && item.wrap) {
                r.lines = wrapReportText(r.op.text, r.op);
                if (r.lines.size() > 1)
                    growths.append(
                        { r.op.y + r.op.h, int(r.lines.size() - 1) * wrappedLinePitch(r.op) });
            }
            items.append(r);
        }
        // Growths do not add up: an item moves by the largest growth above it. A box at y 100 with
        // h 50 wrapping to 3 lines of pitch 50 records (150, 100), so an item at y 160 moves to
        // 260 and one at y 100 stays.
        auto shiftAt = [&](int y) {
            int shift = 0;
            for (const Growth &g : growths)
                if (y >= g.from)
                    shift = std::max(shift, g.extra);
            return shift;
        };
        int grown = 0;
        for (const Growth &g : growths)
            grown = std::max(grown, g.extra);
        // The band grows by the largest extra amount.
        out.height = band.height + grown;
        for (Resolved &r : items) {
            r.op.y += shiftAt(r.op.y);
            if (r.lines.isEmpty()) {
                out.ops.append(r.op);
                continue;
            }
            const int pitch = wrappedLinePitch(r.op);
            // Each wrapped line becomes its own text op with the original box size, one pitch
            // below the previous one.
            for (qsizetype i = 0; i < r.lines.size(); ++i) {
                DrawOp line = r.op;
                line.y += int(i) * pitch;
                line.text = r.lines[i];
                out.ops.append(line);
            }
        }
        return out;
    }

    void emitBuilt(const BuiltBand &built)
    {
        // Band-relative ops move to page coordinates by the left margin and the current y.
        for (DrawOp op : built.ops) {
            op.x += m_def.left;
            op.y += m_y;
            // A filled text becomes a borderless rectangle appended first, so that it is drawn
            // behind the text, and the text itself without fill.
            if ((op.kind == DrawOp::Text) && op.fill.isValid()) {
                DrawOp back = op;
                back.kind = DrawOp::Rect;
                back.colour = QColor();
                back.size = 0;
                m_pages.last().append(back);
                op.fill = QColor();
            }
            // An empty text is not emitted, though its background still is.
            if (op.kind != DrawOp::Text || !op.text.isEmpty())
                m_pages.last().append(op);
        }
        // m_y advances by the band's height, not by its lowest op, so items lying below that
        // height do not push the next band down.
        m_y += built.height;
    }

    // The height of the first row an inner band prints under a group row.
    int firstInnerHeight(const ReportBand &group, const ReportConnection &data, int row) const
    {
        // The first inner band with a linked, printable first row decides; an optional inner band
        // whose first row is empty gives way to the next. The height becomes the keep that place
        // reserves under the group heading, 0 when no inner band has a row.
        for (const ReportBand &inner : group.inner) {
            const ReportConnection &innerData = connection(inner.connection);
            const QVariant key = data.value(row, inner.master);
            const int rows = innerData.rowCount();
            for (int r = 0; r < rows; ++r) {
                if (innerData.value(r, inner.link) != key)
                    continue;
                const BuiltBand b = build(inner, &innerData, r, false);
                if (inner.optional && b.empty)
                    break;
                return b.height;
            }
        }
        return 0;
    }

    void dataBand(const ReportBand &band, const QVariant *linkValue)
    {
        const ReportConnection &data = connection(band.connection);
        const int rows = data.rowCount();
        for (int r = 0; r < rows; ++r) {
            // Inner bands see only rows whose link column equals the group row's master column.
            if (linkValue && data.value(r, band.link) != *linkValue)
                continue;
            if (band.inner.isEmpty()) {
                place(band, &data, r);
                continue;
            }
            // The enclosing group is saved and cleared while this heading is placed, so a page
            // break caused by the heading repeats no heading above it.
            const OpenGroup outer = m_group;
            m_group = {};
            place(band, &data, r, firstInnerHeight(band, data, r));
            // While its inner rows print, this row is the open group, and a page break among them
            // repeats this heading if the band asks for it.
            m_group = { &band, &data, r };
            for (const ReportBand &inner : band.inner) {
                const QVariant key = data.value(r, inner.master);
                dataBand(inner, &key);
            }
            // Restoring the enclosing group lets its own remaining rows repeat its heading again.
            m_group = outer;
        }
    }

    const ReportDef &m_def;
    const ReportConnections &m_connections;
    const ReportBand *m_header = nullptr;
    const ReportBand *m_footer = nullptr;
    QList<QList<DrawOp>> m_pages;
    OpenGroup m_group;
    int m_y = 0;
    int m_bodyStart = 0;
};

// Connections the report walks: every one that is closed is opened for the run and closed
// again afterwards.
void collectConnections(const QList<ReportBand> &bands, QStringList &names)
{
    // Depth first, keeping the first appearance of each name and skipping repeats.
    for (const ReportBand &b : bands) {
        if (!b.connection.isEmpty() && !names.contains(b.connection))
            names.append(b.connection);
        collectConnections(b.inner, names);
    }
}

} // namespace

namespace {

// Text is measured at a large size so that widths are fine grained.
constexpr double kMeasure = 8; // measuring pixels per tenth of a millimetre

// The same font paintPage builds, at kMeasure pixels per tenth of a millimetre instead of a device
// scale; without hinting, glyph widths follow the size instead of snapping to pixels.
QFont measuringFont(const DrawOp &op)
{
    QFont font(reportFontFamily(op));
    font.setPixelSize(std::max(1, int(std::lround(op.size / 72.0 * 25.4 * kMeasure))));
    font.setBold(op.flags & Bold);
    font.setItalic(op.flags & Italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

QStringList wrapReportText(const QString &text, const DrawOp &op)
{
    const QFontMetricsF metrics(measuringFont(op));
    // Screens and printers round glyphs differently: leave some room.
    const double room = std::max(1.0, op.w * kMeasure * 0.92);
    // A box 500 wide gives 500 * 8 * 0.92 = 3680 measuring pixels of room.
    auto fits = [&](const QString &s) { return metrics.horizontalAdvance(s) <= room; };
    QStringList out;
    QString paragraphs = text;
    // \r\n and a lone \r count as line ends; each paragraph wraps on its own, and an empty
    // paragraph gives an empty line.
    paragraphs.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    for (const QString &paragraph : paragraphs.split(u'\n')) {
        QString line;
        bool first = true;
        // Words are split on single spaces, so several spaces in a row make empty words, which are
        // kept.
        for (const QString &word : paragraph.split(u' ')) {
            const QString candidate = first ? word : line + u' ' + word;
            first = false;
            if (fits(candidate)) {
                line = candidate;
                continue;
            }
            // A line is emitted only when the next word does not fit on it.
            if (!line.isEmpty())
                out << line;
            line = word;
            // A word wider than the box is cut where it has to be.
            while (line.size() > 1 && !fits(line)) {
                qsizetype n = line.size() - 1;
                // n stops at 1, so each cut takes at least one character and the loop ends even
                // when a single character does not fit.
                while (n > 1 && !fits(line.left(n)))
                    --n;
                out << line.left(n);
                line = line.mid(n);
            }
        }
        out << line;
    }
    return out;
}

int wrappedLinePitch(const DrawOp &op)
{
    // The font's line spacing in measuring pixels divided by kMeasure gives tenths of a
    // millimetre, rounded up.
    const QFontMetricsF metrics(measuringFont(op));
    // At least a line of the text file (6 an inch), so no two lines fall on one there.
    return std::max(45, int(std::ceil(metrics.lineSpacing() / kMeasure)));
}

const ReportDef *ReportProject::report(const QString &name) const
{
    // Names match without regard to case; the first match wins, and nullptr means no report of
    // that name.
    for (const ReportDef &r : m_reports)
        if (r.name.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

namespace {

// Depth first through bands and their inner bands, calling visit on the first item whose name
// matches without regard to case; unnamed items never match. As a template it serves both a const
// and a non-const project.
template <class Bands, class Visit> bool visitItems(Bands &bands, const QString &name, Visit visit)
{
    for (auto &b : bands) {
        for (auto &item : b.items)
            if (!item.name.isEmpty() && item.name.compare(name, Qt::CaseInsensitive) == 0)
                return visit(item), true;
        if (visitItems(b.inner, name, visit))
            return true;
    }
    return false;
}

} // namespace

bool ReportProject::setText(const QString &pageFullName, const QString &item, const QString &text)
{
    for (ReportDef &r : m_reports) {
        // The page is named as report name, a dot and page name, compared without case; only the
        // first matching report is searched, and false means it has no such item.
        if ((r.name + u'.' + r.pageName).compare(pageFullName, Qt::CaseInsensitive) != 0)
            continue;
        return visitItems(r.bands, item, [&](ReportItem &found) {
            // A matching item that is not a text is refused before anything is changed.
            if (found.kind != ReportItem::Text)
                throw ReportError(QStringLiteral("%1 is not a text item").arg(item).toStdString());
            found.text = text;
        });
    }
    throw ReportError(QStringLiteral("no page %1").arg(pageFullName).toStdString());
}

QString ReportProject::text(const QString &report, const QString &item) const
{
    QString out;
    // An unknown report or item gives an empty string.
    if (const ReportDef *r = this->report(report))
        visitItems(r->bands, item, [&](const ReportItem &found) { out = found.text; });
    return out;
}

PageDoc ReportProject::run(
    const QString &name, const ReportConnections &connections, int first, int last) const
{
    if (!m_loaded)
        throw ReportError("the report project is not open");
    const ReportDef *def = report(name);
    if (!def)
        throw ReportError(QStringLiteral("no report \"%1\"").arg(name).toStdString());
    QStringList used;
    collectConnections(def->bands, used);
    QList<const ReportConnection *> opened;
    auto closeOpened = [&]() {
        for (const ReportConnection *c : opened)
            if (c->close)
                c->close();
    };
    PageDoc doc;
    doc.width = def->width;
    doc.height = def->height;
    try {
        for (const QString &n : used) {
            const auto it = connections.constFind(n);
            // Only connections that can tell and change their state and are closed now get opened,
            // and only those are closed again.
            if (it != connections.constEnd() && it->isOpen && it->open && !it->isOpen()) {
                it->open();
                opened.append(&*it);
            }
        }
        // Every page is laid out even when only some are wanted, so [Pages] and the page numbers
        // count the whole report.
        const QList<QList<DrawOp>> pages = Layout(*def, connections).run();
        // first is raised to 1 and last lowered to the page count: 2..100 on a 5-page report gives
        // pages 2 to 5, and first beyond last gives none.
        const int from = std::max(first, 1);
        const int to = std::min<qsizetype>(last, pages.size());
        for (int p = from; p <= to; ++p)
            doc.pages.append(pages[p - 1]);
    } catch (...) {
        closeOpened();
        throw;
    }
    closeOpened();
    return doc;
}

} // namespace vz
