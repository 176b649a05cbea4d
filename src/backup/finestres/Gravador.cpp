#include "backup/finestres/Gravador.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdint>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
// libburn declares its types in a namespace of its own for C++, libisoburn (C only) at the
// top level: its declarations are kept apart here, and the same objects handed across.
namespace isob {
#include <libisoburn/libisoburn.h>
}

using namespace burn;

namespace vz {

namespace {

// libburn, libisofs and libisoburn are set up once for the run; failing means there is no
// writer.
bool iniciar()
{
    static const bool ok = [] {
        char why[1024];
        if (!isob::isoburn_initialize(why, 0))
            return false;
        char none[] = "NEVER";
        char sorry[] = "SORRY";
        burn_msgs_set_severities(sorry, none, none);
        iso_set_msgs_severities(none, none, none);
        // No burn_set_signal_handling: signals stay the program's own.
        return true;
    }();
    return ok;
}

isob::burn_drive *iso(burn_drive *d)
{
    return reinterpret_cast<isob::burn_drive *>(d);
}

QString isoError(int code)
{
    return QString::fromLocal8Bit(iso_error_to_msg(code));
}

// The name the file takes in the disc's root: its own, or when a file of that name is there
// already (an earlier session), the first free "name_N.ext"; the old one stays as it was.
QString nomLliure(IsoImage *image, const QString &nom)
{
    const QFileInfo info(nom);
    const QString base = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString candidate = nom;
    for (int n = 2;; ++n) {
        IsoNode *node = nullptr;
        if (iso_tree_path_to_node(image, QFile::encodeName(u'/' + candidate).constData(), &node)
            != 1)
            return candidate;
        candidate = QStringLiteral("%1_%2%3").arg(base).arg(n).arg(ext);
    }
}

} // namespace

Gravador::Gravador()
{
    m_vigia.setInterval(200);
    connect(&m_vigia, &QTimer::timeout, this, &Gravador::vigilar);
}

Gravador::~Gravador()
{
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

void Gravador::nomesUnitats(const QStringList &adreces)
{
    if (!iniciar())
        return;
    burn_drive_clear_whitelist();
    // An address that names nothing keeps the list empty rather than unrestricted.
    QByteArray none("/nonexistent/vuzeda-no-drive");
    burn_drive_add_whitelist(none.data());
    for (const QString &a : adreces) {
        QByteArray adr = QFile::encodeName(a);
        burn_drive_add_whitelist(adr.data());
    }
}

void Gravador::totesUnitats()
{
    if (iniciar())
        burn_drive_clear_whitelist();
}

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
    alliberar(false);
    burn_drive_info *infos = nullptr;
    unsigned int count = 0;
    while (!burn_drive_scan(&infos, &count))
        QThread::msleep(100);
    for (unsigned int i = 0; i < count; ++i) {
        char adr[BURN_DRIVE_ADR_LEN];
        if (burn_drive_get_adr(&infos[i], adr) > 0)
            out << QString::fromLocal8Bit(adr);
        burn_drive_info_forget(&infos[i], 0);
    }
    if (infos)
        burn_drive_info_free(infos);
    missatges();
    return out;
}

void Gravador::alliberar(bool eject)
{
    if (!m_drive)
        return;
    isob::isoburn_drive_release(iso(m_drive->drive), eject ? 1 : 0);
    burn_drive_info_free(m_drive);
    m_drive = nullptr; // the address stays chosen: the next recording takes the drive again
}

bool Gravador::triar(const QString &adreca, QString *error)
{
    if (!iniciar() || adreca.isEmpty())
        return false;
    if (m_drive && adreca == m_adreca)
        return true;
    alliberar(false);
    QByteArray adr = QFile::encodeName(adreca);
    if (isob::isoburn_drive_scan_and_grab(
            reinterpret_cast<isob::burn_drive_info **>(&m_drive), adr.data(), 1)
        != 1) {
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
    const burn_disc_status status = isob::isoburn_disc_get_status(iso(m_drive->drive));
    return (status == BURN_DISC_FULL || status == BURN_DISC_APPENDABLE)
        && isob::isoburn_disc_erasable(iso(m_drive->drive));
}

bool Gravador::esborrar(QString *error)
{
    if (!m_drive)
        return false;
    isob::isoburn_disc_erase(iso(m_drive->drive), 1);
    QEventLoop loop;
    QTimer tick;
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (burn_drive_get_status(m_drive->drive, nullptr) == BURN_DRIVE_IDLE)
            loop.quit();
    });
    tick.start(200);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (isob::isoburn_disc_get_status(iso(m_drive->drive)) != BURN_DISC_BLANK) {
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
    m_opts = nullptr;
    m_disc = nullptr;
}

bool Gravador::gravar(const QString &fitxer, QString *error, QString *nomAlDisc)
{
    // Taken afresh: the medium's sessions may have changed since it was chosen.
    const QString adreca = m_adreca;
    alliberar(false);
    if (adreca.isEmpty() || !triar(adreca, error)) {
        if (error && error->isEmpty())
            *error = QStringLiteral("no drive");
        return false;
    }
    burn_drive *drive = m_drive->drive;
    const burn_disc_status status = isob::isoburn_disc_get_status(iso(drive));
    if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE) {
        *error = QStringLiteral("the disc cannot take more data");
        return false;
    }

    // A new session holds the files of the last one plus this file.
    isob::isoburn_read_opts *readOpts = nullptr;
    IsoImage *image = nullptr;
    int rc = isob::isoburn_ropt_new(&readOpts, 0);
    if (rc > 0) {
        // Left at the defaults, the earlier session's tree came back empty here.
        isob::isoburn_ropt_set_extensions(readOpts, isoburn_ropt_noacl | isoburn_ropt_noea);
        rc = isob::isoburn_read_image(iso(drive), readOpts, &image);
    }
    isob::isoburn_ropt_destroy(&readOpts, 0);
    if (rc <= 0) {
        *error = missatges();
        return false;
    }
    const QString nom = nomLliure(image, QFileInfo(fitxer).fileName());
    rc = iso_tree_add_new_node(image, iso_image_get_root(image), QFile::encodeName(nom).constData(),
        QFile::encodeName(fitxer).constData(), nullptr);
    if (rc < 0) {
        *error = isoError(rc);
        iso_image_unref(image);
        return false;
    }
    isob::isoburn_imgen_opts *imgOpts = nullptr;
    rc = isob::isoburn_igopt_new(&imgOpts, 0);
    if (rc > 0) {
        isob::isoburn_igopt_set_level(imgOpts, 3); // a backup may pass 4 GiB
        isob::isoburn_igopt_set_extensions(imgOpts, isoburn_igopt_rockridge | isoburn_igopt_joliet);
        rc = isob::isoburn_prepare_disc(
            iso(drive), reinterpret_cast<isob::burn_disc **>(&m_disc), imgOpts);
    }
    isob::isoburn_igopt_destroy(&imgOpts, 0);
    iso_image_unref(image);
    if (rc <= 0) {
        *error = missatges();
        m_disc = nullptr;
        return false;
    }

    m_opts = burn_write_opts_new(drive);
    burn_write_opts_set_perform_opc(m_opts, 0);
    burn_write_opts_set_underrun_proof(m_opts, 1);
    burn_write_opts_set_simulate(m_opts, 0);
    burn_drive_set_speed(drive, 0, 0);
    // Not closed, where the medium allows more sessions: later ones can still be added.
    burn_write_opts_set_multi(m_opts, 1);
    if (nomAlDisc)
        *nomAlDisc = nom;
    m_ultimPercent = -1;
    isob::isoburn_disc_write(reinterpret_cast<isob::burn_write_opts *>(m_opts),
        reinterpret_cast<isob::burn_disc *>(m_disc));
    m_vigia.start();
    return true;
}

void Gravador::vigilar()
{
    burn_progress progress {};
    const burn_drive_status status = burn_drive_get_status(m_drive->drive, &progress);
    if (status != BURN_DRIVE_IDLE) {
        if (progress.sectors > 0) {
            const int percent = int(qint64(progress.sector) * 100 / progress.sectors);
            if (percent / 10 != m_ultimPercent / 10) {
                m_ultimPercent = percent;
                emit linia(QStringLiteral("%1 %").arg(percent, 3));
            }
        }
        return;
    }
    m_vigia.stop();
    // The session becomes the one a reader sees (on rewritable media and files it is libisoburn
    // that points the volume at it).
    const bool ok = isob::isoburn_drive_wrote_well(iso(m_drive->drive))
        && isob::isoburn_activate_session(iso(m_drive->drive)) > 0;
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
    return missatges().isEmpty();
}

} // namespace vz
