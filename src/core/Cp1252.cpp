/*
 * Converts between QString and Windows-1252 bytes. Bytes below 0x80 and from 0xA0 to 0xFF equal
 * their code points, and bytes 0x80 to 0x9F go through kHigh both ways. holds decides whether one
 * UTF-16 unit has a byte; encoding, the listing of characters that have none and the search for
 * the first of them all rely on it.
 */
#include "core/Cp1252.h"

#include <array>

namespace vz {

namespace {

// 0x80..0x9F; the five unassigned positions map to themselves, as Windows does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

} // namespace

QString decodeCp1252(const QByteArray &bytes)
{
    // Each byte yields exactly one UTF-16 unit, so the buffer is filled exactly.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *dst++ = (b >= 0x80 && b <= 0x9F) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

namespace {

bool holds(char16_t u, char *mapped)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        *mapped = static_cast<char>(u);
        return true;
    }
    // Linear search: U+20AC is found at index 0 and becomes byte 0x80.
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == u) {
            *mapped = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

} // namespace

QString noCp1252(const QString &text)
{
    QString out;
    char mapped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character beyond the basic plane is one pair of surrogates: reported whole.
        const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString ch = text.mid(i, n);
        // A pair is always reported, since holds never takes a surrogate; contains keeps each
        // character once.
        if ((n == 2 || !holds(text[i].unicode(), &mapped)) && !out.contains(ch))
            out += ch;
        // Steps past the low surrogate of a pair.
        i += n - 1;
    }
    return out;
}

qsizetype firstNotCp1252(QStringView text)
{
    char mapped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!holds(text[i].unicode(), &mapped)) // a surrogate is never held
            return i;
    }
    return -1;
}

QByteArray encodeCp1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        char mapped;
        out.append(holds(ch.unicode(), &mapped) ? mapped : '?');
    }
    return out;
}

} // namespace vz
