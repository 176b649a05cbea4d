/*
 * Raises alarm notices for the day book and for the day's comment. A timer calls comprovarAvisos,
 * which scans the loaded day's rows for lines with Avis set whose Hora has passed, and passes each
 * one to ObrirFinestra for a TfrmAvisDia. That notice stops the timer, plays the alarm inside a
 * bounded nested event loop and, when closed, stores the answer through desarLiniaAvisada before
 * starting the timer again. TfrmAvis puts the first comment row into edit and posts it when
 * closed. NoticeWindow builds the shared layout and, for kGraciaMs after it shows, forwards key
 * presses to the widget that had focus before it appeared.
 */
#include "diary/Avisos.h"

#include "core/Ajustos.h"
#include "core/Clock.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/tables/LocalTable.h"
#include "widgets/Finestres.h"

#include <QApplication>
#include <QAudioDevice>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaDevices>
#include <QPainter>
#include <QPushButton>
#include <QSoundEffect>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

namespace vz {

QString TextAvisHora;
QString TextAvisComentari;

namespace {

const QString kHora = QStringLiteral("Hora");
const QString kAvis = QStringLiteral("Avis");
// Stored texts join their lines with CR LF; NoticeWindow turns them into plain newlines for its
// label.
const QString kCrLf = QStringLiteral("\r\n");

// The notice's alarm clock, drawn rather than shipped.
QPixmap rellotge()
{
    // Drawn at 120×120 and then scaled smoothly to 60×60, which softens the edges at the size the
    // label uses.
    QPixmap pm(120, 120);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 20, 20), 5));
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(QRect(8, 8, 36, 36));
    p.drawEllipse(QRect(76, 8, 36, 36));
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(16, 20, 88, 88));
    p.setPen(QPen(Qt::black, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(60, 64, 60, 34);
    p.drawLine(60, 64, 82, 74);
    return pm.scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Stores the flag of the line a notice answers without posting a line the user is typing:
// that line is set aside while the answered one is posted, then put back as it was typed.
void desarLiniaAvisada(LocalTable &t, int fila, int avis)
{
    // A row index past the table's end is ignored.
    if (fila < 0 || fila >= t.rowCount())
        return;
    if (t.isEditing() && t.editRow() == fila) {
        // The line being typed is the due line: the flag joins the edit; leaving stores both.
        if (avis >= 0)
            t.setValue(fila, kAvis, avis == 1);
        return;
    }
    // The set-aside line is found again later by its Hora, because cancel and post can shift row
    // indexes.
    int apartada = -1;
    QTime horaApartada;
    QVariantList valors;
    if (t.isEditing()) {
        apartada = t.editRow();
        horaApartada = t.value(apartada, kHora).toTime();
        for (int f = 0; f < t.fields().size(); ++f)
            valors << t.value(apartada, f);
        // Cancelling frees the buffer so that only the answered line gets posted.
        t.cancel();
    }
    auto tornar = [&] {
        if (apartada < 0)
            return;
        const int row = t.locate(kHora, horaApartada);
        if (row < 0)
            return;
        for (int f = 0; f < valors.size(); ++f)
            t.setValue(row, f, valors[f]);
    };
    try {
        t.edit(fila);
        if (avis >= 0)
            t.setValue(fila, kAvis, avis == 1);
        t.post();
    } catch (...) {
        tornar();
        throw;
    }
    tornar();
}

bool silenci(const TDades &dades)
{
    // A value of 1 for this setting means silence.
    return Ajustos(dades.FitxerIni).valor(ajust::So) == 1;
}

QString senseHoraSegons(const QTime &t)
{
    // The long time text without its last three characters.
    return t.toString(QStringLiteral("hh:mm"));
}

} // namespace

qint64 duradaWav(const QString &fitxer)
{
    QFile f(fitxer);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // A wave file opens with "RIFF", a 4-byte size and "WAVE".
    const QByteArray head = f.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return -1;
    quint32 byteRate = 0;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(8);
        if (chunk.size() < 8)
            break;
        // Each chunk header is a 4-byte id followed by a little-endian 4-byte size.
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = f.read(size);
            // The byte rate sits at bytes 8–11 of the fmt chunk, so a shorter chunk cannot be
            // read.
            if (fmt.size() < 12)
                return -1;
            byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
        } else if (chunk.startsWith("data")) {
            // Example: a data chunk of 176400 bytes at a byte rate of 88200 gives 2000 ms. A data
            // chunk that comes before fmt gives -1, because byteRate is still 0 then.
            return byteRate > 0 ? qint64(size) * 1000 / byteRate : -1;
        } else if (!f.seek(f.pos() + size + (size & 1))) {
            break;
        }
    }
    return -1;
}

ResultatSo reproduirFitxer(const QString &fitxer)
{
    if (!QFile::exists(fitxer))
        return ResultatSo::SenseFitxer;
    const qint64 durada = duradaWav(fitxer);
    // However the player behaves, the notice comes at the latest a second after the sound.
    const int limit
        = int(qBound<qint64>(qint64(500), (durada < 0 ? 5000 : durada) + 1000, qint64(30000)));

    QSoundEffect fx;
    QEventLoop loop;
    QTimer rellotgeLimit;
    rellotgeLimit.setSingleShot(true);
    // Tallat is the default, so a loop ended by the limit timer reports the sound as cut.
    ResultatSo resultat = ResultatSo::Tallat;
    bool acabat = false;
    bool iniciat = false;
    auto acabar = [&](ResultatSo r) {
        resultat = r;
        acabat = true;
        loop.quit();
    };
    // Playback starts only once, on the first Ready status; an Error ends the wait.
    auto estat = [&] {
        if (fx.status() == QSoundEffect::Error)
            acabar(ResultatSo::Error);
        else if (fx.status() == QSoundEffect::Ready && !iniciat) {
            iniciat = true;
            fx.play();
        }
    };
    QObject::connect(&rellotgeLimit, &QTimer::timeout, &loop, [&] { acabar(ResultatSo::Tallat); });
    QObject::connect(&fx, &QSoundEffect::statusChanged, &loop, estat);
    QObject::connect(&fx, &QSoundEffect::playingChanged, &loop, [&] {
        if (iniciat && !fx.isPlaying())
            acabar(ResultatSo::Reproduit);
    });
    fx.setSource(QUrl::fromLocalFile(fitxer));
    // Checked once directly so that a status reached during setSource is not missed.
    estat();
    rellotgeLimit.start(limit);
    // If estat has already finished the wait, running the loop would only sit until the limit.
    if (!acabat)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Stops a sound that the limit cut short.
    fx.stop();
    return resultat;
}

ResultatSo reproduirAlarma(const QString &fitxer)
{
    if (!QFile::exists(fitxer))
        return ResultatSo::SenseFitxer;
    // With no output device, no sound effect is created at all.
    if (QMediaDevices::audioOutputs().isEmpty())
        return ResultatSo::SenseDispositiu;
    return reproduirFitxer(fitxer);
}

void comprovarAvisos(TDades &dades, const std::function<QTime()> &ara)
{
    static bool enCurs = false; // a notice's nested loop must not start a second check
    LocalTable &t = *dades.csDiari;
    if (enCurs || !t.isOpen())
        return;
    enCurs = true;
    try {
        // rowCount is read again on each pass, because a notice's post can change the rows.
        for (int fila = 0; fila < t.rowCount(); ++fila) {
            const QTime hora = t.value(fila, kHora).toTime();
            // The time is taken per row, since each notice may keep the loop waiting for a while.
            const QTime now = ara();
            // Only the time of day counts, whatever day is loaded.
            if (!t.value(fila, kAvis).toBool() || !hora.isValid() || now < hora)
                continue;
            // The text reads "Hora actual" and the current time, then a line break, then the
            // line's time, a space and its Nota.
            TextAvisHora = QStringLiteral("Hora actual ") + senseHoraSegons(now) + kCrLf
                + senseHoraSegons(hora) + QLatin1Char(' ')
                + t.value(fila, QStringLiteral("Nota")).toString();
            TfrmAvisDia *frmAvisDia = nullptr;
            ObrirFinestra(frmAvisDia, dades, fila);
        }
    } catch (const std::exception &e) {
        // A database error ends the scan of the remaining rows; the flag is cleared below all the
        // same.
        MissatgeErrorBD(e);
    }
    enCurs = false;
}

void Timer1Timer(TDades &dades)
{
    comprovarAvisos(dades, [] { return currentDateTime().time(); });
}

void connectarAvisos(TDades &dades)
{
    // Once per data module: a second connection would run every check twice.
    static const char *const kConnectat = "vzAvisosConnectats";
    // A property on the data module records that the connection has been made.
    if (dades.property(kConnectat).toBool())
        return;
    dades.setProperty(kConnectat, true);
    QObject::connect(&dades.Timer1, &QTimer::timeout, &dades, [&dades] { Timer1Timer(dades); });
}

void AvisarComentari(TDades &dades)
{
    LocalTable &c = *dades.csComentaris;
    // Only the first comment row is looked at, and only when its Avis1 is set.
    if (!c.isOpen() || c.rowCount() == 0 || !c.value(0, QStringLiteral("Avis1")).toBool())
        return;
    obrirAvisComentari(dades,
        c.value(0, QStringLiteral("Com1")).toString() + kCrLf
            + c.value(0, QStringLiteral("Com2")).toString());
}

void obrirAvisComentari(TDades &dades, const QString &text)
{
    TextAvisComentari = text;
    TfrmAvis *frmAvis = nullptr;
    ObrirFinestra(frmAvis, dades);
}

NoticeWindow::NoticeWindow(TDades &dades, const QString &section, const QString &text)
    : QDialog(nullptr,
        Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint
            | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
    , m_dades(dades)
    , m_anterior(QApplication::focusWidget())
{
    setModal(true);
    setFixedSize(449, 115);
    QFont bold = font();
    bold.setBold(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 60, 60);
    Image1->setPixmap(rellotge());
    Image1->setScaledContents(true);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(84, 8, 350, 57);
    Label2->setFont(bold);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label needs plain newlines instead of CR LF.
    Label2->setText(QString(text).replace(kCrLf, QStringLiteral("\n")));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 80, 260, 26);
    Label1->setFont(bold);
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);

    BitBtn1 = new QPushButton(
        style()->standardIcon(QStyle::SP_DialogYesButton), QStringLiteral("Sí"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(
        style()->standardIcon(QStyle::SP_DialogNoButton), QStringLiteral("No"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : { BitBtn1, BitBtn2 }) {
        b->setFont(bold);
        // With no default button, a stray Enter does not answer the notice.
        b->setAutoDefault(false);
    }
    BitBtn1->setGeometry(272, 78, 80, 28);
    BitBtn2->setGeometry(360, 78, 80, 28);

    // The title and the question come from keys Av0 and Av1 of the section; a missing key gives
    // empty text.
    const QStringList t = llegirTextos(section, { QStringLiteral("Av0"), QStringLiteral("Av1") });
    setWindowTitle(t.value(0));
    Label1->setText(t.value(1));
}

NoticeWindow::~NoticeWindow()
{
    // The filter was installed on the whole application, so it must be removed before the window
    // is gone.
    qApp->removeEventFilter(this);
}

void NoticeWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The grace period starts at show, not at construction, because the day notice plays its sound
    // in the constructor before it is shown.
    m_mostrat.start();
    // The filter is application-wide so that keys aimed at any child of the notice pass through
    // it.
    qApp->installEventFilter(this);
}

bool NoticeWindow::enGracia() const
{
    return m_mostrat.isValid() && m_mostrat.elapsed() < kGraciaMs;
}

bool NoticeWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // ShortcutOverride is caught as well, so shortcuts do not fire on the notice during the grace
    // period.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || target->window() != this || !enGracia())
        return false;
    // The keys go on to the line being typed, which keeps every character; the notice
    // takes none of them.
    if (m_anterior && type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A copy is sent because the original is swallowed below; only presses are forwarded, and
        // releases are dropped.
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text(),
            key->isAutoRepeat(), ushort(key->count()));
        QApplication::sendEvent(m_anterior, &copy);
    }
    return true;
}

void NoticeWindow::sonar()
{
    // m_so keeps the result of the sound attempt for so().
    m_so = silenci(m_dades) ? ResultatSo::Silenci : reproduirAlarma(m_dades.FitxerAlarma);
}

TfrmAvisDia::TfrmAvisDia(TDades &dades, int fila)
    : NoticeWindow(dades, QStringLiteral("AvisDiari"), TextAvisHora)
    , m_fila(fila)
{
    setObjectName(QStringLiteral("frmAvisDia"));
    // Off before the sound: the sound's wait must not let the check run again.
    m_dades.Timer1.stop();
    sonar();
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmAvisDia::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmAvisDia::BitBtn2Click);
}

TfrmAvisDia::~TfrmAvisDia()
{
    // A notice destroyed without going through done still turns the timer back on.
    if (!m_tancat)
        m_dades.Timer1.start();
}

void TfrmAvisDia::BitBtn1Click()
{
    m_avis = 1;
    done(Si);
}

void TfrmAvisDia::BitBtn2Click()
{
    m_avis = 0;
    done(No);
}

void TfrmAvisDia::done(int result)
{
    // done can be reached more than once, so the line is stored and the timer restarted only the
    // first time.
    if (!m_tancat) {
        m_tancat = true;
        try {
            // A failed store is reported, and the notice still closes with the timer back on.
            desarLiniaAvisada(*m_dades.csDiari, m_fila, m_avis);
        } catch (const std::exception &e) {
            MissatgeErrorBD(e);
        }
        m_dades.Timer1.start();
    }
    NoticeWindow::done(result);
}

TfrmAvis::TfrmAvis(TDades &dades)
    : NoticeWindow(dades, QStringLiteral("Avis"), TextAvisComentari)
{
    setObjectName(QStringLiteral("frmAvis"));
    sonar();
    LocalTable &c = *m_dades.csComentaris;
    // Putting row 0 into edit makes the buttons' setValue join this edit; an edit already in
    // progress is left as it is.
    if (c.isOpen() && c.rowCount() > 0 && !c.isEditing())
        c.edit(0);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmAvis::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmAvis::BitBtn2Click);
}

void TfrmAvis::BitBtn1Click()
{
    if (m_dades.csComentaris->rowCount() > 0)
        m_dades.csComentaris->setValue(0, QStringLiteral("Avis1"), true);
    done(Si);
}

void TfrmAvis::BitBtn2Click()
{
    if (m_dades.csComentaris->rowCount() > 0)
        m_dades.csComentaris->setValue(0, QStringLiteral("Avis1"), false);
    done(No);
}

void TfrmAvis::done(int result)
{
    if (!m_tancat) {
        m_tancat = true;
        try {
            // Closing through the close box still posts the edit started in the constructor, with
            // Avis1 unchanged.
            if (m_dades.csComentaris->isEditing())
                m_dades.csComentaris->post();
        } catch (const std::exception &e) {
            MissatgeErrorBD(e);
        }
    }
    NoticeWindow::done(result);
}

} // namespace vz
