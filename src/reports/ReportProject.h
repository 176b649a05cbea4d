#pragma once
// The report project ("Aaux.arf"): banded report layouts and the engine that runs one of them
// over its data connections into pages of drawing operations.
//
// Format, version 1: XML, read with QXmlStreamReader.
//   <reports format="vuzeda-reports" version="1">
//     <report name="Diari">
//       <page name="MainPage" width="210" height="297" left="15" top="12" bottom="12">
//         <band kind="..." height="..." [connection="..."]> items </band> ...
//       </page>
//     </report>
//   </reports>
// Lengths in millimetres; an item's place is relative to its band.
// Band kinds: "pageheader" (top of every page), "title" (once, first page), "detail" (once a
// row of its connection), "group" (once a row of its connection, each followed by its inner
// detail band over the rows whose `link` field equals the group row's `master` field),
// "summary" (once, after the data) and "pagefooter" (foot of every page).
// A band with optional="1" is left out when all its texts are empty; a group band with
// repeat="1" is printed again at the top of a page its inner rows continue on, and only then
// with its items marked continued="1".
// Items: <text name x y w h [size bold italic align colour fill family wrap continued]>text</text>,
// <field source [format colour-source] x y w h ...>, <line x1 y1 x2 y2 [width colour]>,
// <rect x y w h [width colour fill]>. A text may hold [Page] and [Pages]. A text or field
// with wrap="1" is broken into as many lines as its width needs (and at its line ends); the
// band grows by the added lines and the items below it move down with them.

#include "reports/PageFile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

namespace vz {

// The report's view of one dataset.
struct ReportConnection
{
    std::function<bool()> isOpen;
    std::function<void()> open;
    std::function<void()> close;
    std::function<int()> rowCount;
    std::function<QVariant(int row, const QString &field)> value;
};
using ReportConnections = QHash<QString, ReportConnection>;

class ReportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct ReportItem
{
    enum Kind { Text, Field, Line, Rect } kind = Text;
    QString name;
    QString text; // Text: the text; Field: the source field
    QString format; // Field: date and time format
    QString colourSource; // Field: a field holding the colour (blue, green, red bytes)
    DrawOp op; // geometry and style, relative to the band
    bool wrap = false;
    bool continued = false; // only on a repeated group heading
};

struct ReportBand
{
    QString kind;
    QString connection;
    QString link; // inner detail band: its field ...
    QString master; // ... equal to this field of the group row
    int height = 0;
    bool optional = false;
    bool repeat = false;
    QList<ReportItem> items;
    QList<ReportBand> inner;
};

struct ReportDef
{
    QString name;
    QString pageName;
    int width = 2100, height = 2970, left = 150, top = 120, bottom = 120;
    QList<ReportBand> bands;
};

// The lines a text takes in a box of `op`'s width and font; never empty.
QStringList wrapReportText(const QString &text, const DrawOp &op);
// The distance between two wrapped lines of `op`'s font, in tenths of a millimetre.
int wrappedLinePitch(const DrawOp &op);

class ReportProject
{
public:
    // Reads every report of the file; throws ReportError naming what is wrong.
    void load(const QString &fileName);
    void loadXml(const QByteArray &xml);
    bool isLoaded() const { return m_loaded; }
    const QString &fileName() const { return m_fileName; }

    const ReportDef *report(const QString &name) const;
    // The item named `item` on the page "report.page": false when there is none; throws
    // ReportError when it is not a text item.
    bool setText(const QString &pageFullName, const QString &item, const QString &text);
    QString text(const QString &report, const QString &item) const;

    // Runs the report and keeps the pages first..last (numbered from 1).
    PageDoc run(
        const QString &name, const ReportConnections &connections, int first, int last) const;

private:
    QString m_fileName;
    bool m_loaded = false;
    QList<ReportDef> m_reports;
};

} // namespace vz
