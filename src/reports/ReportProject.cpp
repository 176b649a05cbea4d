#include "reports/ReportProject.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <QXmlStreamReader>

#include <cmath>

namespace vz {

namespace {

constexpr int kVersion = 1;

int tenths(const QXmlStreamAttributes &a, const char *name, double fallback = 0)
{
    const QStringView v = a.value(QLatin1String(name));
    if (v.isEmpty())
        return int(std::lround(fallback * 10));
    bool ok = false;
    const double mm = v.toDouble(&ok);
    if (!ok || mm < -1000 || mm > 1000)
        throw ReportError(QStringLiteral("bad length %1=\"%2\"").arg(QLatin1String(name), v).toStdString());
    return int(std::lround(mm * 10));
}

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
        item.op.w = tenths(a, "x2") - item.op.x;
        item.op.h = tenths(a, "y2") - item.op.y;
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
        item.op.colour = a.value(QLatin1String("colour")) == QLatin1String("none")
                             ? QColor()
                             : colourAttr(a, "colour", Qt::black);
        item.op.fill = colourAttr(a, "fill", QColor());
        xml.skipCurrentElement();
        return item;
    }
    readStyle(a, item.op);
    if (tag == QLatin1String("text")) {
        item.kind = ReportItem::Text;
        item.text = xml.readElementText();
    } else if (tag == QLatin1String("field")) {
        item.kind = ReportItem::Field;
        item.text = a.value(QLatin1String("source")).toString();
        item.format = a.value(QLatin1String("format")).toString();
        item.colourSource = a.value(QLatin1String("colour-source")).toString();
        xml.skipCurrentElement();
    } else {
        throw ReportError(QStringLiteral("unknown item <%1>").arg(tag).toStdString());
    }
    return item;
}

ReportBand readBand(QXmlStreamReader &xml)
{
    static const QStringList kinds{QStringLiteral("pageheader"), QStringLiteral("title"),
                                   QStringLiteral("detail"), QStringLiteral("group"),
                                   QStringLiteral("summary"), QStringLiteral("pagefooter")};
    const QXmlStreamAttributes a = xml.attributes();
    ReportBand band;
    band.kind = a.value(QLatin1String("kind")).toString();
    if (!kinds.contains(band.kind))
        throw ReportError(QStringLiteral("unknown band \"%1\"").arg(band.kind).toStdString());
    band.connection = a.value(QLatin1String("connection")).toString();
    band.link = a.value(QLatin1String("link")).toString();
    band.master = a.value(QLatin1String("master")).toString();
    band.height = tenths(a, "height");
    if ((band.kind == QLatin1String("detail") || band.kind == QLatin1String("group"))
        && band.connection.isEmpty())
        throw ReportError("a data band without a connection");
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("band"))
            band.inner.append(readBand(xml));
        else
            band.items.append(readItem(xml));
    }
    return band;
}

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
    if (v.isNull())
        return Qt::black;
    const quint32 bgr = quint32(v.toLongLong());
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// Lays the bands out page by page.
class Layout
{
public:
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
        startPage();
        for (const ReportBand &b : m_def.bands) {
            if (b.kind == QLatin1String("title") || b.kind == QLatin1String("summary"))
                place(b, nullptr, -1);
            else if (b.kind == QLatin1String("detail") || b.kind == QLatin1String("group"))
                dataBand(b, nullptr, -1);
        }
        endPage();
        const QString total = QString::number(m_pages.size());
        for (int p = 0; p < m_pages.size(); ++p)
            for (DrawOp &op : m_pages[p])
                if (op.kind == DrawOp::Text && op.text.contains(u'['))
                    op.text.replace(QLatin1String("[Page]"), QString::number(p + 1))
                        .replace(QLatin1String("[Pages]"), total);
        return m_pages;
    }

private:
    const ReportConnection &connection(const QString &name) const
    {
        const auto it = m_connections.constFind(name);
        if (it == m_connections.constEnd() || !it->rowCount || !it->value)
            throw ReportError(QStringLiteral("no data connection \"%1\"").arg(name).toStdString());
        return *it;
    }

    int bottomLimit() const
    {
        return m_def.height - m_def.bottom - (m_footer ? m_footer->height : 0);
    }

    void startPage()
    {
        m_pages.append(QList<DrawOp>());
        m_y = m_def.top;
        if (m_header)
            emitBand(*m_header, nullptr, -1);
        m_bodyStart = m_y;
    }

    void endPage()
    {
        if (m_footer) {
            m_y = m_def.height - m_def.bottom - m_footer->height;
            emitBand(*m_footer, nullptr, -1);
        }
    }

    void place(const ReportBand &band, const ReportConnection *data, int row)
    {
        if (m_y + band.height > bottomLimit() && m_y > m_bodyStart) {
            endPage();
            startPage();
        }
        emitBand(band, data, row);
    }

    void emitBand(const ReportBand &band, const ReportConnection *data, int row)
    {
        for (const ReportItem &item : band.items) {
            DrawOp op = item.op;
            op.x += m_def.left;
            op.y += m_y;
            if (item.kind == ReportItem::Field) {
                if (!data)
                    throw ReportError("a data field outside a data band");
                op.text = fieldText(data->value(row, item.text), item.format);
                if (!item.colourSource.isEmpty())
                    op.colour = colourOf(data->value(row, item.colourSource));
            } else if (item.kind == ReportItem::Text) {
                op.text = item.text;
            }
            if ((op.kind == DrawOp::Text) && op.fill.isValid()) {
                DrawOp back = op;
                back.kind = DrawOp::Rect;
                back.colour = QColor();
                back.size = 0;
                m_pages.last().append(back);
                op.fill = QColor();
            }
            if (op.kind != DrawOp::Text || !op.text.isEmpty())
                m_pages.last().append(op);
        }
        m_y += band.height;
    }

    void dataBand(const ReportBand &band, const QVariant *linkValue, int)
    {
        const ReportConnection &data = connection(band.connection);
        const int rows = data.rowCount();
        for (int r = 0; r < rows; ++r) {
            if (linkValue && data.value(r, band.link) != *linkValue)
                continue;
            place(band, &data, r);
            for (const ReportBand &inner : band.inner) {
                const QVariant key = data.value(r, inner.master);
                dataBand(inner, &key, r);
            }
        }
    }

    const ReportDef &m_def;
    const ReportConnections &m_connections;
    const ReportBand *m_header = nullptr;
    const ReportBand *m_footer = nullptr;
    QList<QList<DrawOp>> m_pages;
    int m_y = 0;
    int m_bodyStart = 0;
};

// Connections the report walks: every one that is closed is opened for the run and closed
// again afterwards.
void collectConnections(const QList<ReportBand> &bands, QStringList &names)
{
    for (const ReportBand &b : bands) {
        if (!b.connection.isEmpty() && !names.contains(b.connection))
            names.append(b.connection);
        collectConnections(b.inner, names);
    }
}

} // namespace

void ReportProject::load(const QString &fileName)
{
    m_fileName = fileName;
    m_loaded = false;
    m_reports.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Cannot open the report file %1").arg(fileName).toStdString());
    try {
        loadXml(file.readAll());
    } catch (const ReportError &e) {
        throw ReportError(QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(e.what())).toStdString());
    }
}

void ReportProject::loadXml(const QByteArray &data)
{
    m_loaded = false;
    m_reports.clear();
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("reports")
        || xml.attributes().value(QLatin1String("format")) != QLatin1String("vuzeda-reports"))
        throw ReportError("not a report project");
    if (xml.attributes().value(QLatin1String("version")).toInt() != kVersion)
        throw ReportError("unknown report project version");
    QList<ReportDef> reports;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("report"))
            throw ReportError("unexpected element in the project");
        ReportDef def;
        def.name = xml.attributes().value(QLatin1String("name")).toString();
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
        int body = def.height - def.top - def.bottom;
        for (const ReportBand &b : def.bands)
            if (b.kind == QLatin1String("pageheader") || b.kind == QLatin1String("pagefooter"))
                body -= b.height;
        if (body <= 0)
            throw ReportError("the page has no room for its bands");
        reports.append(def);
    }
    if (xml.hasError())
        throw ReportError(QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()).toStdString());
    m_reports = reports;
    m_loaded = true;
}

const ReportDef *ReportProject::report(const QString &name) const
{
    for (const ReportDef &r : m_reports)
        if (r.name.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

namespace {

template <class Bands, class Visit>
bool visitItems(Bands &bands, const QString &name, Visit visit)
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
        if ((r.name + u'.' + r.pageName).compare(pageFullName, Qt::CaseInsensitive) != 0)
            continue;
        return visitItems(r.bands, item, [&](ReportItem &found) {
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
    if (const ReportDef *r = this->report(report))
        visitItems(r->bands, item, [&](const ReportItem &found) { out = found.text; });
    return out;
}

PageDoc ReportProject::run(const QString &name, const ReportConnections &connections, int first,
                           int last) const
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
            if (it != connections.constEnd() && it->isOpen && it->open && !it->isOpen()) {
                it->open();
                opened.append(&*it);
            }
        }
        const QList<QList<DrawOp>> pages = Layout(*def, connections).run();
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
