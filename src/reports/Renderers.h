#pragma once
// Renderers of a page file: screen and printer (QPainter), PDF, HTML, RTF and plain text.

#include "reports/PageFile.h"

#include <QByteArray>

class QIODevice;
class QPainter;
class QPagedPaintDevice;

namespace vz {

// The font family a text is drawn in.
QString reportFontFamily(const DrawOp &op);

// Draws one page; `scale` is device pixels per tenth of a millimetre, `dpi` the device's
// vertical resolution (it turns points into pixels).
void paintPage(QPainter &painter, const QList<DrawOp> &page, double scale);

// Every page on a paged device (a printer, a PDF writer), one device page each.
void paintPages(QPagedPaintDevice &device, const PageDoc &doc);

void writePdf(const PageDoc &doc, QIODevice &out);
QByteArray htmlOf(const PageDoc &doc);
// Text in drawing objects; each width is a \dpxsize followed by the next control word.
QByteArray rtfOf(const PageDoc &doc);
// A grid of 10 characters an inch and 6 lines an inch; pages end with a form feed.
QByteArray textOf(const PageDoc &doc);

} // namespace vz
