/*
 * Writes one file to an optical disc through libburn and libisofs, as an ISO image with Joliet
 * names. On an appendable disc the image is added as a new session. The object keeps a grabbed
 * drive and its address between calls: triar grabs it, gravar starts an asynchronous write and
 * returns, and a 200 ms timer runs vigilar to report progress through linia and the outcome
 * through acabat. The write's options, disc and source live in members until vigilar or the
 * destructor frees them. esborrar blanks a disc and waits in a local event loop.
 */
#include "backup/Gravador.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

using namespace burn;

namespace vz {

namespace {

// libburn and libisofs are set up once for the run; failing means there is no writer.
bool iniciar()
{
    // The static initialiser runs once, so a failed setup is remembered and never retried.
    static const bool ok = [] {
        if (!burn_initialize())
            return false;
        if (iso_init() < 0)
            return false;
        char none[] = "NEVER";
        char sorry[] = "SORRY";
        // libburn queues messages of SORRY severity and worse for missatges to collect, and prints
        // nothing itself; libisofs neither queues nor prints.
        burn_msgs_set_severities(sorry, none, none);
        iso_set_msgs_severities(none, none, none);
        // No burn_set_signal_handling: signals stay the program's own.
        return true;
    }();
    return ok;
}

QString isoError(int code)
{
    return QString::fromLocal8Bit(iso_error_to_msg(code));
}

} // namespace

Gravador::Gravador()
{
    m_vigia.setInterval(200);
    connect(&m_vigia, &QTimer::timeout, this, &Gravador::vigilar);
}

Gravador::~Gravador()
{
    // A disc object still held means a write may be running. It is cancelled, and the drive is
    // polled until idle, before any write data is freed.
    if (m_disc && m_drive) {
        burn_drive_cancel(m_drive->drive);
        while (burn_drive_get_status(m_drive->drive, nullptr) != BURN_DRIVE_IDLE)
            QThread::msleep(50); // the writer thread must be gone before its data
    }
    netejarGravacio();
    alliberar(false);
}

bool Gravador::disponible()
{
    return iniciar();
}

// Drains libburn's message queue and joins the texts with "; ". The result is empty when nothing
// was queued; callers also use it just to clear the queue.
QString Gravador::missatges()
{
    QStringList out;
    int code = 0;
    int osErrno = 0;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    char minimum[] = "SORRY";
    while (burn_msgs_obtain(minimum, &code, text, &osErrno, severity) > 0)
        out << QString::fromLocal8Bit(text);
    return out.join(QStringLiteral("; "));
}

QStringList Gravador::unitats()
{
    QStringList out;
    if (!iniciar())
        return out;
    // Any grabbed drive is released first, and its address cleared, so the next triar grabs again.
    alliberar(false);
    burn_drive_info *infos = nullptr;
    unsigned int count = 0;
    // The scan is retried every 100 ms for as long as it returns 0.
    while (!burn_drive_scan(&infos, &count))
        QThread::msleep(100);
    for (unsigned int i = 0; i < count; ++i) {
        char adr[BURN_DRIVE_ADR_LEN];
        if (burn_drive_get_adr(&infos[i], adr) > 0)
            out << QString::fromLocal8Bit(adr);
        // Drives found are only listed: each one's info is forgotten here, and the array is freed
        // afterwards.
        burn_drive_info_forget(&infos[i], 0);
    }
    if (infos)
        burn_drive_info_free(infos);
    // Messages left over from the scan are discarded so that a later call reports only what
    // follows.
    missatges();
    return out;
}

void Gravador::alliberar(bool eject)
{
    if (!m_drive)
        return;
    burn_drive_release(m_drive->drive, eject ? 1 : 0);
    burn_drive_info_free(m_drive);
    m_drive = nullptr;
    m_adreca.clear();
}

bool Gravador::triar(const QString &adreca, QString *error)
{
    if (!iniciar() || adreca.isEmpty())
        return false;
    if (m_drive && adreca == m_adreca)
        return true;
    alliberar(false);
    QByteArray adr = QFile::encodeName(adreca);
    // Passing 1 asks libburn to load the tray. Any result other than 1 leaves no drive grabbed.
    if (burn_drive_scan_and_grab(&m_drive, adr.data(), 1) != 1) {
        m_drive = nullptr;
        if (error)
            *error = missatges();
        return false;
    }
    m_adreca = adreca;
    return true;
}

bool Gravador::esborrable()
{
    if (!m_drive)
        return false;
    const burn_disc_status status = burn_disc_get_status(m_drive->drive);
    return (status == BURN_DISC_FULL || status == BURN_DISC_APPENDABLE)
        && burn_disc_erasable(m_drive->drive);
}

bool Gravador::esborrar(QString *error)
{
    if (!m_drive)
        return false;
    // Fast blanking runs in the background. The local loop polls every 200 ms and handles
    // non-input events, so the window repaints while user input is held back.
    burn_disc_erase(m_drive->drive, 1);
    QEventLoop loop;
    QTimer tick;
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (burn_drive_get_status(m_drive->drive, nullptr) == BURN_DRIVE_IDLE)
            loop.quit();
    });
    tick.start(200);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (burn_disc_get_status(m_drive->drive) != BURN_DISC_BLANK) {
        *error = missatges();
        return false;
    }
    return true;
}

void Gravador::netejarGravacio()
{
    if (m_opts)
        burn_write_opts_free(m_opts);
    if (m_disc)
        burn_disc_free(m_disc);
    if (m_font)
        burn_source_free(reinterpret_cast<burn::burn_source *>(m_font));
    m_opts = nullptr;
    m_disc = nullptr;
    m_font = nullptr;
}

bool Gravador::gravar(const QString &fitxer, QString *error)
{
    if (!m_drive) {
        *error = QStringLiteral("no drive");
        return false;
    }
    burn_drive *drive = m_drive->drive;
    const burn_disc_status status = burn_disc_get_status(drive);
    if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE) {
        *error = QStringLiteral("the disc cannot take more data");
        return false;
    }
    // start is the block where the new session begins: 0 on a blank disc, otherwise the drive's
    // next writable address. It is passed as the image's ms_block so the image's addresses match
    // its place on the disc.
    int start = 0;
    if (status == BURN_DISC_APPENDABLE) {
        burn_write_opts *probe = burn_write_opts_new(drive);
        int nwa = 0;
        burn_disc_track_lba_nwa(drive, probe, 0, &start, &nwa);
        burn_write_opts_free(probe);
        start = nwa;
    }

    IsoImage *image = nullptr;
    int rc = iso_image_new("VUZEDA", &image);
    if (rc < 0) {
        *error = isoError(rc);
        return false;
    }
    rc = iso_tree_add_node(image, iso_image_get_root(image), QFile::encodeName(fitxer).constData(), nullptr);
    IsoWriteOpts *isoOpts = nullptr;
    if (rc >= 0)
        rc = iso_write_opts_new(&isoOpts, 1);
    if (rc >= 0) {
        iso_write_opts_set_joliet(isoOpts, 1);
        iso_write_opts_set_ms_block(isoOpts, uint32_t(start));
        // Each step runs only while rc is non-negative, so one report at the end covers the first
        // failure; the options and image are released either way.
        rc = iso_image_create_burn_source(image, isoOpts, &m_font);
    }
    if (isoOpts)
        iso_write_opts_free(isoOpts);
    iso_image_unref(image);
    if (rc < 0) {
        *error = isoError(rc);
        m_font = nullptr;
        return false;
    }

    m_disc = burn_disc_create();
    burn_session *session = burn_session_create();
    burn_disc_add_session(m_disc, session, BURN_POS_END);
    burn_track *track = burn_track_create();
    burn_track_define_data(track, 0, 0, 0, BURN_MODE1);
    burn_track_set_source(track, reinterpret_cast<burn::burn_source *>(m_font));
    burn_session_add_track(session, track, BURN_POS_END);
    // The disc now refers to the track and session, so the local references are freed.
    burn_track_free(track);
    burn_session_free(session);

    m_opts = burn_write_opts_new(drive);
    burn_write_opts_set_perform_opc(m_opts, 0);
    burn_write_opts_set_underrun_proof(m_opts, 1);
    burn_write_opts_set_simulate(m_opts, 0);
    // Speed 0 leaves the choice of speed to the drive.
    burn_drive_set_speed(drive, 0, 0);
    // Not closed, where the medium allows more sessions: later ones can still be added.
    burn_multi_caps *caps = nullptr;
    if (burn_disc_get_multi_caps(drive, BURN_WRITE_NONE, &caps, 0) > 0 && caps->multi_session)
        burn_write_opts_set_multi(m_opts, 1);
    burn_disc_free_multi_caps(&caps);
    char reasons[BURN_REASONS_LEN];
    // libburn picks a write type that suits the medium. When none fits, the reasons text explains
    // why and the prepared objects are freed.
    if (burn_write_opts_auto_write_type(m_opts, m_disc, reasons, 0) == BURN_WRITE_NONE) {
        *error = QString::fromLocal8Bit(reasons);
        netejarGravacio();
        return false;
    }
    m_ultimPercent = -1;
    // The write runs in libburn's own thread; this call returns at once and vigilar follows the
    // write.
    burn_disc_write(m_opts, m_disc);
    m_vigia.start();
    return true;
}

void Gravador::vigilar()
{
    burn_progress progress{};
    const burn_drive_status status = burn_drive_get_status(m_drive->drive, &progress);
    if (status != BURN_DRIVE_IDLE) {
        if (progress.sectors > 0) {
            const int percent = int(qint64(progress.sector) * 100 / progress.sectors);
            // A line is emitted only when the tens digit changes. Starting from -1, integer
            // division gives -1/10 == 0, so 0–9 % stay silent and 10 % is the first line.
            if (percent / 10 != m_ultimPercent / 10) {
                m_ultimPercent = percent;
                emit linia(QStringLiteral("%1 %").arg(percent, 3));
            }
        }
        return;
    }
    m_vigia.stop();
    // An idle drive means the write ended or was cancelled; burn_drive_wrote_well tells which.
    const bool ok = burn_drive_wrote_well(m_drive->drive);
    const QString error = ok ? QString() : missatges();
    netejarGravacio();
    emit acabat(ok, error);
}

bool Gravador::expulsar()
{
    if (!m_drive)
        return false;
    // Releasing with eject flushes the drive's cache, unlocks the tray and opens it.
    alliberar(true);
    // Success here means that releasing the drive queued no message.
    return missatges().isEmpty();
}

} // namespace vz
