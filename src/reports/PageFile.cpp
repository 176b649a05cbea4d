/*
 * Turns a PageDoc into the tab-separated UTF-8 text of the page file and back. writePages emits
 * the header, the size, a PAGE record per page followed by that page's drawing records, and END.
 * readPages walks the lines in the same order and throws PageFileError at the first line it cannot
 * accept, so a caller gets a whole document or nothing. The escaping of texts and the parsing of
 * numbers and colours are shared helpers, and the two directions must stay in step: a field added
 * to one has to be added to the other.
 */
#include "reports/PageFile.h"

#include <QFile>

namespace vz {

namespace {

const QByteArray kMagic = "VZIFM";
constexpr int kVersion = 1;
// A metre is far beyond any paper; larger numbers mean a damaged file.
constexpr int kMaxLength = 10000;
constexpr int kMaxPages = 100000;

// Only backslash, tab and line feed are escaped, because tab and line feed are the separators of
// the format; a carriage return is dropped, so a text with \r\n comes back with \n alone.
QString escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            continue;
        else
            out += c;
    }
    return out;
}

QString unescape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size())
            throw PageFileError("bad escape");
        const QChar c = text[i];
        out += c == u't' ? QChar(u'\t') : c == u'n' ? QChar(u'\n') : c;
    }
    return out;
}

QString colourText(const QColor &c)
{
    // An invalid colour, meaning none, is written as '-'; only rectangle colours may be read back
    // that way.
    return c.isValid() ? c.name(QColor::HexRgb) : QStringLiteral("-");
}

// The whole field must be a decimal int within [low, high]; an empty field, other text or a value
// out of range all throw, which is how a damaged file is refused.
int number(const QString &field, int low, int high)
{
    bool ok = false;
    const int n = field.toInt(&ok);
    if (!ok || n < low || n > high)
        throw PageFileError("bad number");
    return n;
}

QColor colour(const QString &field, bool noneAllowed)
{
    if (noneAllowed && field == u'-')
        return {};
    // Only '#' followed by six hex digits is accepted, which is the form writePages emits; other
    // forms that QColor would take are refused.
    if (field.size() != 7 || !field.startsWith(u'#'))
        throw PageFileError("bad colour");
    const QColor c = QColor::fromString(field);
    if (!c.isValid())
        throw PageFileError("bad colour");
    return c;
}

} // namespace

QByteArray writePages(const PageDoc &doc)
{
    QString out;
    out += QStringLiteral("VZIFM\t%1\nSIZE\t%2\t%3\n").arg(kVersion).arg(doc.width).arg(doc.height);
    for (const QList<DrawOp> &page : doc.pages) {
        out += QStringLiteral("PAGE\n");
        for (const DrawOp &op : page) {
            switch (op.kind) {
            case DrawOp::Text:
                // The colour and the two escaped strings go in through the last arg call, so a
                // text that happens to contain %1 or similar is never scanned for placeholders.
                out += QStringLiteral("T\t%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\n")
                           .arg(op.x)
                           .arg(op.y)
                           .arg(op.w)
                           .arg(op.h)
                           .arg(op.size)
                           .arg(op.flags)
                           .arg(colourText(op.colour), escape(op.family), escape(op.text));
                break;
            case DrawOp::Line:
                out += QStringLiteral("L\t%1\t%2\t%3\t%4\t%5\t%6\n")
                           .arg(op.x)
                           .arg(op.y)
                           .arg(op.w)
                           .arg(op.h)
                           .arg(op.size)
                           .arg(colourText(op.colour));
                break;
            case DrawOp::Rect:
                out += QStringLiteral("R\t%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
                           .arg(op.x)
                           .arg(op.y)
                           .arg(op.w)
                           .arg(op.h)
                           .arg(op.size)
                           .arg(colourText(op.colour), colourText(op.fill));
                break;
            }
        }
    }
    // The line feed after END leaves one empty last line, which is the only thing readPages
    // accepts after END.
    out += QStringLiteral("END\n");
    return out.toUtf8();
}

PageDoc readPages(const QByteArray &data)
{
    const QString text = QString::fromUtf8(data);
    const QStringList lines = text.split(u'\n');
    PageDoc doc;
    qsizetype i = 0;
    auto fieldsOf = [&](qsizetype at) {
        if (at >= lines.size())
            throw PageFileError("truncated");
        return lines[at].split(u'\t');
    };
    QStringList f = fieldsOf(i++);
    // The first two lines are fixed: the magic word with the version, then SIZE; a version that
    // parses but differs from kVersion is still refused.
    if (f.size() != 2 || f[0].toUtf8() != kMagic)
        throw PageFileError("not a page file");
    if (number(f[1], 1, 1000) != kVersion)
        throw PageFileError("unknown version");
    f = fieldsOf(i++);
    if (f.size() != 3 || f[0] != QLatin1String("SIZE"))
        throw PageFileError("no page size");
    doc.width = number(f[1], 1, kMaxLength);
    doc.height = number(f[2], 1, kMaxLength);
    bool ended = false;
    for (; i < lines.size(); ++i) {
        f = lines[i].split(u'\t');
        // split never returns an empty list, so f[0] exists even for an empty line, which then
        // ends as an unknown record or as drawing before the first page.
        const QString &kind = f[0];
        if (kind == QLatin1String("END") && f.size() == 1) {
            ended = true;
            ++i;
            break;
        }
        if (kind == QLatin1String("PAGE") && f.size() == 1) {
            // kMaxPages bounds how many pages a damaged file can make the reader allocate.
            if (doc.pages.size() >= kMaxPages)
                throw PageFileError("too many pages");
            doc.pages.append(QList<DrawOp>());
            continue;
        }
        if (doc.pages.isEmpty())
            throw PageFileError("drawing before the first page");
        DrawOp op;
        // Fields 1 to 5 have the same meaning in all three records; the field count is checked
        // before this runs, so f[1]..f[5] exist.
        auto geometry = [&]() {
            op.x = number(f[1], -kMaxLength, kMaxLength);
            op.y = number(f[2], -kMaxLength, kMaxLength);
            op.w = number(f[3], -kMaxLength, kMaxLength);
            op.h = number(f[4], -kMaxLength, kMaxLength);
            op.size = number(f[5], 0, 10000);
        };
        // Each record needs its exact field count (T 10, L 7, R 8); a known letter with the wrong
        // count is an unknown record too.
        if (kind == QLatin1String("T") && f.size() == 10) {
            op.kind = DrawOp::Text;
            geometry();
            op.flags = number(f[6], 0, 15);
            op.colour = colour(f[7], false);
            op.family = unescape(f[8]);
            op.text = unescape(f[9]);
        } else if (kind == QLatin1String("L") && f.size() == 7) {
            op.kind = DrawOp::Line;
            geometry();
            op.colour = colour(f[6], false);
        } else if (kind == QLatin1String("R") && f.size() == 8) {
            op.kind = DrawOp::Rect;
            geometry();
            // Only rectangles accept '-' for their outline or fill; texts and lines need a real
            // colour.
            op.colour = colour(f[6], true);
            op.fill = colour(f[7], true);
        } else {
            throw PageFileError("unknown record");
        }
        doc.pages.last().append(op);
    }
    if (!ended)
        throw PageFileError("truncated");
    // After END only empty lines may follow.
    for (; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            throw PageFileError("data after the end");
    return doc;
}

PageDoc readPageFile(const QString &fileName)
{
    QFile file(fileName);
    // A file that cannot be opened throws the same error type as bad content, so callers handle
    // one exception.
    if (!file.open(QIODevice::ReadOnly))
        throw PageFileError("cannot read the page file");
    return readPages(file.readAll());
}

} // namespace vz
