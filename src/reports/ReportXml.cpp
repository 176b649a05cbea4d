// Reading a report project from its XML file; the layout engine is in ReportProject.cpp.
#include "reports/ReportProject.h"

#include "core/ColorsVistes.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cmath>

namespace vz {

namespace {

constexpr int kVersion = 1;

// Reads a length given in millimetres and returns it in tenths of a millimetre, rounded to the
// nearest. For example, "12.34" gives 123, and a missing attribute with fallback 0.3 gives 3. A
// value that does not parse, or lies outside ±1000 mm, throws ReportError naming the attribute.
int tenths(const QXmlStreamAttributes &a, const char *name, double fallback = 0)
{
    const QStringView v = a.value(QLatin1String(name));
    if (v.isEmpty())
        return int(std::lround(fallback * 10));
    bool ok = false;
    const double mm = v.toDouble(&ok);
    if (!ok || mm < -1000 || mm > 1000)
        throw ReportError(
            QStringLiteral("bad length %1=\"%2\"").arg(QLatin1String(name), v).toStdString());
    return int(std::lround(mm * 10));
}

// An empty or missing attribute returns the fallback unchanged, which may be an invalid QColor
// meaning "no colour". Anything QColor::fromString rejects throws, so a misspelt colour is never
// drawn as black.
QColor colourAttr(const QXmlStreamAttributes &a, const char *name, const QColor &fallback)
{
    const QStringView v = a.value(QLatin1String(name));
    if (v.isEmpty())
        return fallback;
    const QColor c = QColor::fromString(v);
    if (!c.isValid())
        throw ReportError(QStringLiteral("bad colour \"%1\"").arg(v).toStdString());
    return c;
}

void readStyle(const QXmlStreamAttributes &a, DrawOp &op)
{
    op.size = int(std::lround(a.value(QLatin1String("size")).toDouble() * 10));
    if (op.size <= 0)
        op.size = 100;
    if (a.value(QLatin1String("bold")) == QLatin1String("1"))
        op.flags |= Bold;
    if (a.value(QLatin1String("italic")) == QLatin1String("1"))
        op.flags |= Italic;
    const QStringView align = a.value(QLatin1String("align"));
    if (align == QLatin1String("right"))
        op.flags |= AlignRight;
    else if (align == QLatin1String("centre"))
        op.flags |= AlignCentre;
    op.colour = colourAttr(a, "colour", Qt::black);
    op.fill = colourAttr(a, "fill", QColor());
    op.family = a.value(QLatin1String("family")).toString();
}

// Each path leaves the reader past the item's end element, through skipCurrentElement or
// readElementText. The readNextStartElement loop in readBand depends on this.
ReportItem readItem(QXmlStreamReader &xml)
{
    const QXmlStreamAttributes a = xml.attributes();
    ReportItem item;
    item.name = a.value(QLatin1String("name")).toString();
    const QStringView tag = xml.name();
    if (tag == QLatin1String("line")) {
        item.kind = ReportItem::Line;
        item.op.kind = DrawOp::Line;
        item.op.x = tenths(a, "x1");
        item.op.y = tenths(a, "y1");
        // A line is kept as a start point plus an offset. For example, x1=10 and x2=50 give x=100
        // and w=400; w and h may be negative.
        item.op.w = tenths(a, "x2") - item.op.x;
        item.op.h = tenths(a, "y2") - item.op.y;
        // The stroke width goes into op.size, with a default of 0.3 mm, which is 3 tenths.
        item.op.size = tenths(a, "width", 0.3);
        item.op.colour = colourAttr(a, "colour", Qt::black);
        xml.skipCurrentElement();
        return item;
    }
    item.op.x = tenths(a, "x");
    item.op.y = tenths(a, "y");
    item.op.w = tenths(a, "w");
    item.op.h = tenths(a, "h");
    if (tag == QLatin1String("rect")) {
        item.kind = ReportItem::Rect;
        item.op.kind = DrawOp::Rect;
        item.op.size = tenths(a, "width", 0.3);
        // "none" gives an invalid colour, so the rect has no outline. It is tested before
        // colourAttr so that "none" never reaches the colour parser.
        item.op.colour = a.value(QLatin1String("colour")) == QLatin1String("none")
            ? QColor()
            : colourAttr(a, "colour", Qt::black);
        item.op.fill = colourAttr(a, "fill", QColor());
        xml.skipCurrentElement();
        return item;
    }
    // Text and field items share the style, wrap and continued attributes. An unknown tag still
    // reads them, then throws below.
    readStyle(a, item.op);
    item.wrap = a.value(QLatin1String("wrap")) == QLatin1String("1");
    item.continued = a.value(QLatin1String("continued")) == QLatin1String("1");
    if (tag == QLatin1String("text")) {
        item.kind = ReportItem::Text;
        // readElementText also consumes the end element.
        item.text = xml.readElementText();
    } else if (tag == QLatin1String("field")) {
        item.kind = ReportItem::Field;
        // For a field, the text member holds the source field name, not printed text.
        item.text = a.value(QLatin1String("source")).toString();
        item.format = a.value(QLatin1String("format")).toString();
        item.colourSource = a.value(QLatin1String("colour-source")).toString();
        xml.skipCurrentElement();
    } else {
        throw ReportError(QStringLiteral("unknown item <%1>").arg(tag).toStdString());
    }
    return item;
}

// The function recurses: a nested <band> becomes an inner band at any depth, and any other element
// is read as an item. The kind must be one of the six names, and a missing height is 0.
ReportBand readBand(QXmlStreamReader &xml)
{
    static const QStringList kinds { QStringLiteral("pageheader"), QStringLiteral("title"),
        QStringLiteral("detail"), QStringLiteral("group"), QStringLiteral("summary"),
        QStringLiteral("pagefooter") };
    const QXmlStreamAttributes a = xml.attributes();
    ReportBand band;
    band.kind = a.value(QLatin1String("kind")).toString();
    if (!kinds.contains(band.kind))
        throw ReportError(QStringLiteral("unknown band \"%1\"").arg(band.kind).toStdString());
    band.connection = a.value(QLatin1String("connection")).toString();
    band.link = a.value(QLatin1String("link")).toString();
    band.master = a.value(QLatin1String("master")).toString();
    band.height = tenths(a, "height");
    band.optional = a.value(QLatin1String("optional")) == QLatin1String("1");
    band.repeat = a.value(QLatin1String("repeat")) == QLatin1String("1");
    // This holds for inner bands too. A connection on any other band kind is stored but not
    // required.
    if ((band.kind == QLatin1String("detail") || band.kind == QLatin1String("group"))
        && band.connection.isEmpty())
        throw ReportError("a data band without a connection");
    // The loop returns false at the band's end element, which leaves the reader where the parent
    // loop expects it.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("band"))
            band.inner.append(readBand(xml));
        else
            band.items.append(readItem(xml));
    }
    return band;
}

} // namespace

// The state is reset before opening the file, so a failed load leaves no reports, m_loaded false,
// and the new file name. Errors from loadXml are rethrown prefixed with the file name, as in
// "Aaux.arf: bad page size".
void ReportProject::load(const QString &fileName)
{
    m_fileName = fileName;
    m_loaded = false;
    m_reports.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(
            QStringLiteral("Cannot open the report file %1").arg(fileName).toStdString());
    try {
        loadXml(file.readAll());
    } catch (const ReportError &e) {
        throw ReportError(
            QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(e.what())).toStdString());
    }
}

// The reports are built into a local list and assigned only at the end, so any throw leaves
// m_reports empty.
void ReportProject::loadXml(const QByteArray &data)
{
    m_loaded = false;
    m_reports.clear();
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("reports")
        || xml.attributes().value(QLatin1String("format")) != QLatin1String("vuzeda-reports"))
        throw ReportError("not a report project");
    // A missing or non-numeric version converts to 0 and is rejected.
    if (xml.attributes().value(QLatin1String("version")).toInt() != kVersion)
        throw ReportError("unknown report project version");
    QList<ReportDef> reports;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("report"))
            throw ReportError("unexpected element in the project");
        ReportDef def;
        def.name = xml.attributes().value(QLatin1String("name")).toString();
        // A second <page> throws. A report with no <page> keeps the ReportDef defaults.
        bool page = false;
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("page") || page)
                throw ReportError("a report has one <page>");
            page = true;
            const QXmlStreamAttributes a = xml.attributes();
            def.pageName = a.value(QLatin1String("name")).toString();
            def.width = tenths(a, "width", 210);
            def.height = tenths(a, "height", 297);
            def.left = tenths(a, "left", 15);
            def.top = tenths(a, "top", 12);
            def.bottom = tenths(a, "bottom", 12);
            if (def.width <= 0 || def.height <= 0)
                throw ReportError("bad page size");
            while (xml.readNextStartElement()) {
                if (xml.name() != QLatin1String("band"))
                    throw ReportError("a page holds bands");
                def.bands.append(readBand(xml));
            }
        }
        // The room for the other bands is the page height, minus both margins, minus every
        // top-level page header and footer. For example, 2970 − 120 − 120 leaves 2730; a 100
        // header and an 80 footer leave 2550. Zero or less throws.
        int body = def.height - def.top - def.bottom;
        for (const ReportBand &b : def.bands)
            if (b.kind == QLatin1String("pageheader") || b.kind == QLatin1String("pagefooter"))
                body -= b.height;
        if (body <= 0)
            throw ReportError("the page has no room for its bands");
        reports.append(def);
    }
    // An XML syntax error makes readNextStartElement return false, so it ends the loops above and
    // is reported here with the reader's line number.
    if (xml.hasError())
        throw ReportError(QStringLiteral("line %1: %2")
                              .arg(xml.lineNumber())
                              .arg(xml.errorString())
                              .toStdString());
    m_reports = reports;
    m_loaded = true;
}

} // namespace vz
