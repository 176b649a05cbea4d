#include "backup/Deflat.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace vz {

namespace {

constexpr qsizetype kBloc = 1 << 20;
constexpr qsizetype kDiccionari = 32 * 1024;

struct Bloc
{
    QByteArray entrada;
    QByteArray diccionari; // the previous block's tail
    QByteArray sortida;
    bool darrer = false;
    bool ok = false;
};

void comprimir(Bloc &b)
{
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    if (!b.diccionari.isEmpty())
        deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(b.diccionari.constData()),
                             uInt(b.diccionari.size()));
    b.sortida.resize(qsizetype(deflateBound(&z, uLong(b.entrada.size()))) + 64);
    z.next_in = reinterpret_cast<Bytef *>(b.entrada.data());
    z.avail_in = uInt(b.entrada.size());
    z.next_out = reinterpret_cast<Bytef *>(b.sortida.data());
    z.avail_out = uInt(b.sortida.size());
    // A middle block ends on a byte boundary without the final-block bit; the last one ends it.
    const int rc = deflate(&z, b.darrer ? Z_FINISH : Z_SYNC_FLUSH);
    b.ok = b.darrer ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
    b.sortida.resize(qsizetype(z.total_out));
    deflateEnd(&z);
}

} // namespace

Deflat deflarEnParallel(const QString &file, const QString &out, Progres *progres)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw ErrorCopia(QStringLiteral("%1: %2").arg(file, in.errorString()));
    QFile dest(out);
    if (!dest.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw ErrorCopia(QStringLiteral("%1: %2").arg(out, dest.errorString()));
    const qint64 total = in.size();
    if (progres) {
        progres->total = total;
        progres->fet = 0;
    }
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    Deflat d;
    d.crc = quint32(crc32(0, nullptr, 0));
    QByteArray cua; // tail of the block before
    std::vector<Bloc> blocs(static_cast<size_t>(threads));
    bool acabat = false;
    while (!acabat) {
        int n = 0;
        for (; n < threads; ++n) {
            Bloc &b = blocs[size_t(n)];
            b.entrada = in.read(kBloc);
            if (b.entrada.isEmpty() && in.error() != QFileDevice::NoError)
                throw ErrorCopia(QStringLiteral("%1: %2").arg(file, in.errorString()));
            b.diccionari = cua;
            b.darrer = in.atEnd() || d.mida + b.entrada.size() >= total;
            cua = b.entrada.right(kDiccionari);
            d.mida += b.entrada.size();
            d.crc = quint32(crc32(d.crc, reinterpret_cast<const Bytef *>(b.entrada.constData()),
                                  uInt(b.entrada.size())));
            if (b.darrer) {
                ++n;
                acabat = true;
                break;
            }
        }
        std::vector<std::thread> workers;
        for (int i = 1; i < n; ++i)
            workers.emplace_back(comprimir, std::ref(blocs[size_t(i)]));
        comprimir(blocs[0]);
        for (std::thread &w : workers)
            w.join();
        for (int i = 0; i < n; ++i) {
            const Bloc &b = blocs[size_t(i)];
            if (!b.ok)
                throw ErrorCopia(QStringLiteral("%1: deflate failed").arg(file));
            if (dest.write(b.sortida) != b.sortida.size())
                throw ErrorCopia(QStringLiteral("%1: %2").arg(out, dest.errorString()));
            d.comprimit += b.sortida.size();
        }
        if (progres)
            progres->fet = d.mida;
    }
    if (!dest.flush())
        throw ErrorCopia(QStringLiteral("%1: %2").arg(out, dest.errorString()));
    return d;
}

} // namespace vz
