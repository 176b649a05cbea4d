#pragma once
// The page file (".IFM"): the finished pages of a report run as drawing operations, read by
// the preview, the printer and every file renderer.
//
// Format, version 1 (UTF-8 text, one record a line, fields separated by tabs; lengths in
// tenths of a millimetre from the page's top left corner; colours as #rrggbb):
//   VZIFM <tab> 1
//   SIZE  <tab> width <tab> height
//   PAGE                                       starts a page
//   T x y w h points*10 flags colour family text   text run; flags 1 bold, 2 italic,
//                                              4 right aligned, 8 centred; the text escapes
//                                              backslash, tab and line end as \\ \t \n
//   L x1 y1 x2 y2 width colour                 line
//   R x y w h width colour fill                rectangle; fill "-" for none
//   END                                        last line of the file
// A reader refuses anything else: unknown records, numbers out of range, a missing END.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <stdexcept>

namespace vz {

struct DrawOp
{
    enum Kind { Text, Line, Rect } kind = Text;
    int x = 0, y = 0, w = 0, h = 0; // a line runs from (x, y) to (x + w, y + h)
    int size = 100; // text: tenths of a point; line and rectangle: pen width
    int flags = 0;
    QColor colour = Qt::black;
    QColor fill; // rectangles; invalid for none
    QString family;
    QString text;
};

enum TextFlag { Bold = 1, Italic = 2, AlignRight = 4, AlignCentre = 8 };

struct PageDoc
{
    int width = 2100;
    int height = 2970;
    QList<QList<DrawOp>> pages;
    QString title; // of a file made from it (PDF, HTML, RTF); not in the page file
};

class PageFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QByteArray writePages(const PageDoc &doc);
PageDoc readPages(const QByteArray &data); // throws PageFileError
PageDoc readPageFile(const QString &fileName); // throws PageFileError

} // namespace vz
