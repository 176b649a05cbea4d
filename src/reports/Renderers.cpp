/*
 * Draws a PageDoc on a QPainter device and converts it to PDF, HTML, RTF and plain text. paintPage
 * is the one drawing routine: paintPages sets a paged device to the document's paper with no
 * margins and calls it once per page, and writePdf goes through paintPages with a QPdfWriter. The
 * HTML, RTF and text converters build their output straight from the drawing operations, each
 * mapping tenths of a millimetre into its own unit: millimetres, twips or character cells. All of
 * them use the same default font family when an operation names none.
 */
#include "reports/Renderers.h"

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QStringConverter>

#include <cmath>

namespace vz {

namespace {

const QString kDefaultFamily = QStringLiteral("DejaVu Sans");

// An empty family means the default; reportFontFamily hands out the same choice so that text
// measured elsewhere uses the font that is drawn.
QString familyOf(const DrawOp &op)
{
    return op.family.isEmpty() ? kDefaultFamily : op.family;
}

// Tenths of a millimetre to millimetres, e.g. 2100 gives 210.0.
double mm(int tenths)
{
    return tenths / 10.0;
}

} // namespace

QString reportFontFamily(const DrawOp &op)
{
    return familyOf(op);
}

void paintPage(QPainter &painter, const QList<DrawOp> &page, double scale)
{
    // The page is drawn between save and restore so the pens, brushes and fonts set here do not
    // stay on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const DrawOp &op : page) {
        // For a line the rect's corners are its end points; QRectF does not normalise here, so
        // with a negative w or h topLeft and bottomRight still give (x, y) and (x + w, y + h).
        const QRectF r(op.x * scale, op.y * scale, op.w * scale, op.h * scale);
        // A pen is never thinner than one device pixel, so lines and outlines of width 0 still
        // show.
        const double penWidth = std::max(1.0, op.size * scale);
        switch (op.kind) {
        case DrawOp::Line:
            painter.setPen(QPen(op.colour, penWidth));
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case DrawOp::Rect:
            // An invalid colour or fill means none, matching '-' in the page file.
            painter.setPen(op.colour.isValid() ? QPen(op.colour, penWidth) : QPen(Qt::NoPen));
            painter.setBrush(op.fill.isValid() ? QBrush(op.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(r);
            break;
        case DrawOp::Text: {
            // size is tenths of a point: 10 pt is 100, 100 / 72 * 25.4 is about 35.3 tenths of a
            // millimetre, and at 300 dpi (scale 300 / 254, about 1.18) about 42 pixels; a pixel
            // size keeps the text the same physical height on every device.
            QFont font(familyOf(op));
            // Points to tenths of a millimetre, then to device pixels.
            font.setPixelSize(std::max(1, int(std::lround(op.size / 72.0 * 25.4 * scale))));
            font.setBold(op.flags & Bold);
            font.setItalic(op.flags & Italic);
            painter.setFont(font);
            painter.setPen(op.colour);
            int align = Qt::AlignVCenter | Qt::TextSingleLine;
            // Right alignment wins when both alignment flags are set; the text is always centred
            // vertically in its box.
            align |= (op.flags & AlignRight) ? Qt::AlignRight
                : (op.flags & AlignCentre)   ? Qt::AlignHCenter
                                             : Qt::AlignLeft;
            painter.save();
            // The clip lets glyphs spill one tenth of a millimetre past the box but cuts anything
            // longer, so a text too wide for its box cannot run over its neighbours.
            painter.setClipRect(r.adjusted(-scale, -scale, scale, scale));
            painter.drawText(r, align, op.text);
            painter.restore();
            break;
        }
        }
    }
    painter.restore();
}

void paintPages(QPagedPaintDevice &device, const PageDoc &doc)
{
    // The page file places everything from the paper's corner, not from the printable area.
    if (auto *printer = dynamic_cast<QPrinter *>(&device))
        printer->setFullPage(true);
    // The paper is exactly the document's size in millimetres, whatever the device's default.
    device.setPageSize(QPageSize(QSizeF(mm(doc.width), mm(doc.height)), QPageSize::Millimeter));
    device.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&device))
        throw PageFileError("cannot start the output device");
    // An inch is 254 tenths of a millimetre, so dots per inch divided by 254 gives device pixels
    // per tenth of a millimetre.
    const double scale = device.logicalDpiX() / 254.0;
    for (int p = 0; p < doc.pages.size(); ++p) {
        // Beginning the painter already opened the first page, so newPage is called only between
        // pages.
        if (p > 0 && !device.newPage())
            throw PageFileError("cannot start a new page");
        paintPage(painter, doc.pages[p], scale);
    }
    // A device that could not finish its output reports it here like a failed begin, as a
    // PageFileError.
    if (!painter.end())
        throw PageFileError("cannot finish the output");
}

void writePdf(const PageDoc &doc, QIODevice &out)
{
    QPdfWriter writer(&out);
    // paintPages reads this resolution back through logicalDpiX for its scale, so a tenth of a
    // millimetre is about 1.18 pixels.
    writer.setResolution(300);
    writer.setTitle(doc.title);
    writer.setCreator(QStringLiteral("Vuzeda"));
    paintPages(writer, doc);
}

QByteArray htmlOf(const PageDoc &doc)
{
    // Paper width, height and escaped title fill %1 to %3 in that order; each page becomes a
    // fixed-size white block whose children are placed absolutely, in millimetres from its corner.
    QString out;
    out += QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%3</title>\n"
        "<style>\n"
        "body { background: #e0e0e0; margin: 0; }\n"
        ".page { position: relative; background: #fff; margin: 8mm auto; overflow: hidden;"
        " width: %1mm; height: %2mm; }\n"
        ".page span, .page div { position: absolute; white-space: pre; }\n"
        "</style>\n</head>\n<body>\n")
               .arg(mm(doc.width))
               .arg(mm(doc.height))
               .arg(doc.title.toHtmlEscaped());
    // The box takes the absolute size, since CSS widths and heights cannot be negative.
    auto box = [](const DrawOp &op) {
        return QStringLiteral("left:%1mm;top:%2mm;width:%3mm;height:%4mm;")
            .arg(mm(op.x))
            .arg(mm(op.y))
            .arg(mm(std::abs(op.w)))
            .arg(mm(std::abs(op.h)));
    };
    for (const QList<DrawOp> &page : doc.pages) {
        out += QStringLiteral("<div class=\"page\">\n");
        for (const DrawOp &op : page) {
            switch (op.kind) {
            case DrawOp::Text:
                // A line-height equal to the box height centres the single line vertically as
                // AlignVCenter does on the painter, and white-space: pre keeps runs of spaces;
                // size / 10 turns tenths of a point into points.
                out += QStringLiteral(
                    "<span style=\"%1line-height:%2mm;font-family:'%3';font-size:%4pt;"
                    "color:%5;%6%7%8\">%9</span>\n")
                           .arg(box(op))
                           .arg(mm(op.h))
                           .arg(familyOf(op).toHtmlEscaped())
                           .arg(op.size / 10.0)
                           .arg(op.colour.name(),
                               (op.flags & Bold) ? QStringLiteral("font-weight:bold;") : QString(),
                               (op.flags & Italic) ? QStringLiteral("font-style:italic;")
                                                   : QString(),
                               (op.flags & AlignRight)        ? QStringLiteral("text-align:right;")
                                   : (op.flags & AlignCentre) ? QStringLiteral("text-align:center;")
                                                              : QString(),
                               op.text.toHtmlEscaped());
                break;
            case DrawOp::Line:
                // A line is one border of its box: a vertical line (w == 0) the left border, any
                // other the top border; borders are at least 0.1 mm so a zero width still shows.
                out += QStringLiteral("<div style=\"%1%2:%3mm solid %4;\"></div>\n")
                           .arg(box(op),
                               op.w == 0 ? QStringLiteral("border-left")
                                         : QStringLiteral("border-top"))
                           .arg(std::max(0.1, mm(op.size)))
                           .arg(op.colour.name());
                break;
            case DrawOp::Rect:
                // border-box keeps the border inside the given size, so the outer edge matches the
                // rectangle.
                out += QStringLiteral("<div style=\"%1box-sizing:border-box;%2%3\"></div>\n")
                           .arg(box(op),
                               op.colour.isValid() ? QStringLiteral("border:%1mm solid %2;")
                                                         .arg(std::max(0.1, mm(op.size)))
                                                         .arg(op.colour.name())
                                                   : QString(),
                               op.fill.isValid()
                                   ? QStringLiteral("background:%1;").arg(op.fill.name())
                                   : QString());
                break;
            }
        }
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("</body>\n</html>\n");
    return out.toUtf8();
}

namespace {

// An inch is 1440 twips and 254 tenths of a millimetre: an A4 width of 2100 becomes 11906.
int twips(int tenths)
{
    return int(std::lround(tenths * 1440.0 / 254.0));
}

QByteArray rtfText(const QString &text)
{
    auto encoder = QStringEncoder("Windows-1252");
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else {
            const QByteArray b = encoder.encode(QString(c));
            if (!encoder.hasError() && b.size() == 1 && b[0] != '?')
                out += QByteArray("\\'")
                    + QByteArray::number(uchar(b[0]), 16).rightJustified(2, '0');
            else
                out += "\\u" + QByteArray::number(qint16(u)) + '?';
            // Resetting after each character keeps an error on one character from marking the next
            // ones as failed.
            encoder.resetState();
        }
    }
    return out;
}

} // namespace

QByteArray rtfOf(const PageDoc &doc)
{
    // Colour table: entry 0 is the default; one entry per colour used.
    QList<QRgb> colours;
    // Entry 0 is the empty default written by {\colortbl;, so the nth colour collected is referred
    // to as n.
    auto colourIndex = [&](const QColor &c) {
        const QRgb rgb = c.rgb();
        qsizetype i = colours.indexOf(rgb);
        if (i < 0) {
            colours.append(rgb);
            i = colours.size() - 1;
        }
        return int(i + 1);
    };
    // The table has to come before the body, so every colour is collected first; lookups while
    // writing the body then only find entries already there.
    for (const QList<DrawOp> &page : doc.pages)
        for (const DrawOp &op : page) {
            if (op.colour.isValid())
                colourIndex(op.colour);
            if (op.fill.isValid())
                colourIndex(op.fill);
        }
    QByteArray out
        = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}\n{\\colortbl;";
    for (QRgb c : colours)
        out += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c))
            + "\\blue" + QByteArray::number(qBlue(c)) + ';';
    out += "}\n{\\info{\\title " + rtfText(doc.title) + "}}\n";
    // Paper size from the document and no margins, as paintPages does for the painter.
    out += "\\paperw" + QByteArray::number(twips(doc.width)) + "\\paperh"
        + QByteArray::number(twips(doc.height)) + "\\margl0\\margr0\\margt0\\margb0\n";
    // An op with a negative width or height gets a bounding box starting at its smaller corner
    // with a positive size.
    auto place = [&](const DrawOp &op) {
        return "\\dpx" + QByteArray::number(twips(std::min(op.x, op.x + op.w))) + "\\dpy"
            + QByteArray::number(twips(std::min(op.y, op.y + op.h))) + "\\dpxsize"
            + QByteArray::number(twips(std::abs(op.w))) + "\\dpysize"
            + QByteArray::number(twips(std::abs(op.h)));
    };
    for (int p = 0; p < doc.pages.size(); ++p) {
        if (p > 0)
            out += "\\page\n";
        // Each page starts with one empty paragraph; its drawing objects are placed against the
        // page (\dobxpage, \dobypage), not against the text.
        out += "\\pard\\plain\\par\n";
        for (const DrawOp &op : doc.pages[p]) {
            switch (op.kind) {
            case DrawOp::Text: {
                // \fs counts half-points and size tenths of a point, hence size / 5: 10 pt is 100,
                // giving \fs20 (never below 2). The text box has neither border nor fill.
                QByteArray align = (op.flags & AlignRight) ? "\\qr"
                    : (op.flags & AlignCentre)             ? "\\qc"
                                                           : "\\ql";
                out += "{\\do\\dobxpage\\dobypage\\dptxbx\\dptxbxmar0{\\dptxbxtext\\pard" + align
                    + "\\plain\\f0\\fs"
                    + QByteArray::number(std::max(2, int(std::lround(op.size / 5.0))))
                    + ((op.flags & Bold) ? "\\b" : "") + ((op.flags & Italic) ? "\\i" : "") + "\\cf"
                    + QByteArray::number(colourIndex(op.colour)) + ' ' + rtfText(op.text) + "\\par}"
                    + place(op) + "\\dplinehollow\\dpfillpat0}\n";
                break;
            }
            case DrawOp::Line:
                out += "{\\do\\dobxpage\\dobypage\\dpline\\dpptx0\\dppty0\\dpptx"
                    + QByteArray::number(twips(op.w)) + "\\dppty" + QByteArray::number(twips(op.h))
                    + place(op) + "\\dplinew" + QByteArray::number(twips(op.size)) + "\\dplinecor"
                    + QByteArray::number(op.colour.red()) + "\\dplinecog"
                    + QByteArray::number(op.colour.green()) + "\\dplinecob"
                    + QByteArray::number(op.colour.blue()) + "}\n";
                break;
            case DrawOp::Rect: {
                // Drawing objects give their outline and fill colours as RGB components directly,
                // not through the colour table; no outline colour makes the outline hollow.
                out += "{\\do\\dobxpage\\dobypage\\dprect" + place(op);
                if (op.colour.isValid())
                    out += "\\dplinew" + QByteArray::number(twips(op.size)) + "\\dplinecor"
                        + QByteArray::number(op.colour.red()) + "\\dplinecog"
                        + QByteArray::number(op.colour.green()) + "\\dplinecob"
                        + QByteArray::number(op.colour.blue());
                else
                    out += "\\dplinehollow";
                if (op.fill.isValid())
                    out += "\\dpfillbgcr" + QByteArray::number(op.fill.red()) + "\\dpfillbgcg"
                        + QByteArray::number(op.fill.green()) + "\\dpfillbgcb"
                        + QByteArray::number(op.fill.blue()) + "\\dpfillpat1";
                out += "}\n";
                break;
            }
            }
        }
    }
    out += "}\n";
    return out;
}

QByteArray textOf(const PageDoc &doc)
{
    // 10 columns and 6 lines to the inch of 254 tenths of a millimetre, rounded up: A4 (2100 by
    // 2970) gives 83 columns and 71 lines.
    const int columns = int(std::ceil(doc.width * 10 / 254.0));
    const int lines = int(std::ceil(doc.height * 6 / 254.0));
    QString out;
    for (const QList<DrawOp> &page : doc.pages) {
        QList<QString> grid(lines, QString(columns, u' '));
        for (const DrawOp &op : page) {
            if (op.kind != DrawOp::Text)
                continue;
            // Only texts appear, each on the row where its vertical centre falls: y 500 and h 50
            // give 525 * 6 / 254, about 12.4, so row 12; texts off the grid are skipped.
            const int row = int((op.y + op.h / 2.0) * 6 / 254.0);
            if (row < 0 || row >= lines)
                continue;
            const QString text = QString(op.text).replace(u'\n', u' ');
            int col = int(std::lround(op.x * 10 / 254.0));
            // The column comes from the left edge, or for right-aligned text the right edge less
            // the length, or for centred text the middle less half the length; a later text
            // overwrites the cells of an earlier one.
            if (op.flags & AlignRight)
                col = int(std::lround((op.x + op.w) * 10 / 254.0)) - int(text.size());
            else if (op.flags & AlignCentre)
                col = int(std::lround((op.x + op.w / 2.0) * 10 / 254.0)) - int(text.size()) / 2;
            // A text running past the right edge makes its line longer rather than lose its end.
            if (col + text.size() > grid[row].size())
                grid[row].append(QString(col + text.size() - grid[row].size(), u' '));
            // Characters that would fall left of column 0 are dropped.
            for (qsizetype i = 0; i < text.size(); ++i)
                if (col + i >= 0)
                    grid[row][col + i] = text[i];
        }
        // Empty lines at the foot of a page and spaces at the end of each line are removed; every
        // page, the last one too, ends with a form feed.
        while (!grid.isEmpty() && grid.last().trimmed().isEmpty())
            grid.removeLast();
        for (QString &line : grid) {
            while (line.endsWith(u' '))
                line.chop(1);
            out += line + u'\n';
        }
        out += u'\f';
    }
    return out.toUtf8();
}

} // namespace vz
