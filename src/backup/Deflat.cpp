/*
 * Compresses a file into one raw deflate stream using a pool of worker threads. The reader cuts
 * the input into 1 MiB blocks, and each block carries the previous block's last 32 KiB as its
 * dictionary. Workers take blocks from a shared queue, take each block's CRC and compress it. The
 * calling thread writes the outputs in read order and joins the CRCs with crc32_combine. At most
 * three blocks per thread are in flight, and any exception stops and joins the workers before it
 * is rethrown.
 */
#include "backup/Deflat.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vz {

namespace {

// A 3.5 MiB file gives four blocks, the last one holding 0.5 MiB.
constexpr qsizetype kBloc = 1 << 20;
// This is the deflate window: a back-reference cannot reach further, so a longer tail would not
// help.
constexpr qsizetype kDiccionari = 32 * 1024;

struct Bloc
{
    QByteArray entrada;
    QByteArray diccionari; // the previous block's tail
    QByteArray sortida;
    bool darrer = false;
    bool ok = false;
    bool fet = false;
    quint32 crc = 0;
};

// Negative window bits give raw deflate, with no zlib header or trailer, so block outputs can be
// joined end to end. When deflateInit2 fails, ok stays false and the writer rejects the block.
void comprimir(Bloc &b)
{
    z_stream z {};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    if (!b.diccionari.isEmpty())
        deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(b.diccionari.constData()),
            uInt(b.diccionari.size()));
    // deflateBound plus 64 spare bytes leaves room for the sync-flush marker, so the single
    // deflate call below has all the output space it needs.
    b.sortida.resize(qsizetype(deflateBound(&z, uLong(b.entrada.size()))) + 64);
    z.next_in = reinterpret_cast<Bytef *>(b.entrada.data());
    z.avail_in = uInt(b.entrada.size());
    z.next_out = reinterpret_cast<Bytef *>(b.sortida.data());
    z.avail_out = uInt(b.sortida.size());
    // A middle block ends on a byte boundary without the final-block bit; the last one ends it.
    const int rc = deflate(&z, b.darrer ? Z_FINISH : Z_SYNC_FLUSH);
    // A block whose output buffer ran short would leave avail_in above zero and count as failed
    // rather than be cut.
    b.ok = b.darrer ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
    // total_out is what was actually produced; the unused reserve is dropped.
    b.sortida.resize(qsizetype(z.total_out));
    deflateEnd(&z);
}

} // namespace

Deflat deflarEnParallel(
    const QString &file, const QString &out, Progres *progres, const QString &nom)
{
    const QString outName = nom.isEmpty() ? out : nom;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw ErrorCopia(errorSistema(file, errno));
    QFile dest(out);
    if (!dest.open(QIODevice::WriteOnly | QIODevice::NewOnly,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw ErrorCopia(errorSistema(outName, errno));
    const qint64 total = in.size();
    if (progres) {
        progres->total = total;
        progres->fet = 0;
    }
    // Every core compresses all the time: the blocks wait in a queue, reading and writing go
    // on beside them, and each block's CRC is taken by the thread that compresses it.
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // With 8 threads this is at most 24 blocks, about 24 MiB of input plus their outputs, held in
    // memory at once.
    const size_t enVol = size_t(threads) * 3;
    std::mutex mutex;
    std::condition_variable canvi;
    std::deque<std::shared_ptr<Bloc>> perFer;
    bool plegar = false;
    auto treballar = [&] {
        for (;;) {
            std::shared_ptr<Bloc> b;
            {
                std::unique_lock lock(mutex);
                // A worker returns only when plegar is set and the queue is empty; aturar clears
                // the queue, so blocks not yet started are skipped.
                canvi.wait(lock, [&] { return plegar || !perFer.empty(); });
                if (perFer.empty())
                    return;
                b = perFer.front();
                perFer.pop_front();
            }
            // The CRC is taken here so that the writer only has to combine per-block values, in
            // order.
            b->crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(b->entrada.constData()),
                uInt(b->entrada.size())));
            comprimir(*b);
            {
                std::lock_guard lock(mutex);
                // fet is set under the mutex so that the writer's wait predicate reads it
                // consistently. notify_all then wakes the writer waiting on the oldest block.
                b->fet = true;
            }
            canvi.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(treballar);
    auto aturar = [&] {
        {
            std::lock_guard lock(mutex);
            plegar = true;
            perFer.clear();
        }
        canvi.notify_all();
        for (std::thread &w : workers)
            w.join();
    };

    Deflat d;
    // This is the CRC of no data, the start value for crc32_combine.
    d.crc = quint32(crc32(0, nullptr, 0));
    try {
        std::deque<std::shared_ptr<Bloc>> enOrdre;
        QByteArray cua; // tail of the block before
        qint64 llegit = 0;
        bool totLlegit = false;
        while (!totLlegit || !enOrdre.empty()) {
            while (!totLlegit && enOrdre.size() < enVol) {
                auto b = std::make_shared<Bloc>();
                b->entrada = in.read(kBloc);
                if (b->entrada.isEmpty() && in.error() != QFileDevice::NoError)
                    throw ErrorCopia(errorSistema(file, errno));
                b->diccionari = cua;
                llegit += b->entrada.size();
                // This marks the last block. An empty file reads one empty block, marked last,
                // which Z_FINISH turns into a valid empty final block.
                b->darrer = in.atEnd() || llegit >= total || b->entrada.isEmpty();
                // A block shorter than 32 KiB passes all of itself as the next block's dictionary.
                cua = b->entrada.right(kDiccionari);
                totLlegit = b->darrer;
                enOrdre.push_back(b);
                {
                    std::lock_guard lock(mutex);
                    perFer.push_back(b);
                }
                canvi.notify_all();
            }
            // Output keeps input order: the oldest block is awaited even when later ones finished
            // first.
            std::shared_ptr<Bloc> b = enOrdre.front();
            {
                std::unique_lock lock(mutex);
                canvi.wait(lock, [&] { return b->fet; });
            }
            enOrdre.pop_front();
            if (!b->ok)
                throw ErrorCopia(QStringLiteral("%1: deflate failed").arg(file));
            if (dest.write(b->sortida) != b->sortida.size())
                throw ErrorCopia(errorSistema(outName, errno));
            // crc32_combine needs the block's input length. The running CRC then equals the CRC of
            // all input written so far.
            d.crc = quint32(crc32_combine(d.crc, b->crc, z_off_t(b->entrada.size())));
            d.mida += b->entrada.size();
            d.comprimit += b->sortida.size();
            if (progres)
                progres->fet = d.mida;
            seguirSiCal(progres);
        }
    } catch (...) {
        // Workers capture these locals by reference, so they must be joined before the exception
        // leaves the frame.
        aturar();
        throw;
    }
    aturar();
    if (!dest.flush())
        throw ErrorCopia(errorSistema(outName, errno));
    return d;
}

} // namespace vz
