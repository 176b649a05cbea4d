/*
 * The backup dialog: two large buttons, a group of settings for the automatic backup, and a
 * progress bar that stays hidden until work runs. Making a backup is handed to the backup-to-disc
 * window, while restoring is done here. The automatic-backup settings are read from
 * m_dades.FitxerIni and written back whenever a spin box changes or the folder edit is finished. A
 * restore is refused while an automatic backup runs. Otherwise it pauses everything that reaches
 * the database through PausaRestauracio, asks for confirmation and a file, restores, and then
 * reports the outcome and reconnects.
 */
#include "backup/finestres/CopiaSeg.h"

#include "backup/Copia.h"
#include "backup/CopiaProgramada.h"
#include "backup/finestres/CopiaAutomatica.h"
#include "backup/finestres/CopiaSegCD.h"
#include "backup/finestres/Treball.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/EsperaServidor.h"
#include "data/diari/LiveDay.h"
#include "data/tables/CachedDataset.h"
#include "widgets/Finestres.h"
#include "widgets/ModalSeam.h"

#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace vz {

namespace {

// Builds a large icon-and-caption tool button: the theme icon named by `icon` when the theme has
// one, otherwise the style's standard pixmap `fallback`.
QToolButton *botoGran(
    QWidget *parent, const QString &name, const QString &icon, QStyle::StandardPixmap fallback)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setLayoutDirection(Qt::RightToLeft); // the picture on the right of the caption
    b->setIcon(QIcon::fromTheme(icon, parent->style()->standardIcon(fallback)));
    b->setIconSize(QSize(48, 48));
    QFont f(QStringLiteral("Verdana"), 10);
    f.setBold(true);
    b->setFont(f);
    b->setMinimumSize(200, 100);
    return b;
}

// Nothing reaches the database while a restore may replace it: neither the alarm check (a
// notice answered saves a line and reconnects) nor the live day, nor anything else that would
// reconnect. The alarm check comes back as it was.
class PausaRestauracio
{
public:
    // Records whether Timer1 was running before stopping it, so the destructor restarts it only in
    // that case. The timer stops first, so no alarm notice can reconnect once the connection is
    // closed; the connection is then marked with bloquejar(true), which the destructor undoes.
    explicit PausaRestauracio(TDades &dades)
        : m_dades(dades)
        , m_avisos(dades.Timer1.isActive())
    {
        m_dades.Timer1.stop();
        // This program must not hold the database it is about to replace.
        m_dades.ConAgenda().close();
        m_dades.liveDay().stop();
        m_dades.ConAgenda().bloquejar(true);
    }
    // Undoes the pause in reverse order. It reopens neither the connection nor the live day: after
    // a successful restore, reconnectar attaches the connection again.
    ~PausaRestauracio()
    {
        m_dades.ConAgenda().bloquejar(false);
        if (m_avisos)
            m_dades.Timer1.start();
    }
    // Not copyable, so the pause is undone exactly once.
    PausaRestauracio(const PausaRestauracio &) = delete;
    PausaRestauracio &operator=(const PausaRestauracio &) = delete;

private:
    TDades &m_dades;
    bool m_avisos;
};

} // namespace

// The parent defaults to the main window. The Catalan captions set below are overwritten by
// CarregarTextos from the language file. CarregarTextos runs only once every widget exists,
// because it finds the form's labels by row. mostrarCopiaAutomatica runs before the signals are
// connected, so filling the widgets saves nothing.
TfrCopiaSeg::TfrCopiaSeg(TDades &dades, QWidget *parent)
    : QDialog(parent ? parent : finestraPrincipal())
    , m_dades(dades)
{
    setObjectName(QStringLiteral("frCopiaSeg"));
    setWindowTitle(QStringLiteral("Copia de Seguretat"));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    bFCS = botoGran(
        this, QStringLiteral("bFCS"), QStringLiteral("document-save"), QStyle::SP_DialogSaveButton);
    bFCS->setText(QStringLiteral("Realitzar\ncòpia de\nseguretat"));
    bRCS = botoGran(
        this, QStringLiteral("bRCS"), QStringLiteral("document-revert"), QStyle::SP_BrowserReload);
    bRCS->setText(QStringLiteral("Restaurar\ncopia de\nseguretat"));
    Progres = new QProgressBar(this);
    Progres->setObjectName(QStringLiteral("Progres"));
    Progres->hide();

    gbAuto = new QGroupBox(this);
    gbAuto->setObjectName(QStringLiteral("gbAuto"));
    seCadaDies = new QSpinBox(gbAuto);
    seCadaDies->setObjectName(QStringLiteral("seCadaDies"));
    seCadaDies->setRange(0, 365);
    edCarpeta = new QLineEdit(gbAuto);
    edCarpeta->setObjectName(QStringLiteral("edCarpeta"));
    // An empty folder edit shows the default backup folder as its hint; an empty folder is saved
    // as empty.
    edCarpeta->setPlaceholderText(QDir::toNativeSeparators(carpetaCopies()));
    bCarpeta = new QToolButton(gbAuto);
    bCarpeta->setObjectName(QStringLiteral("bCarpeta"));
    bCarpeta->setText(QStringLiteral("..."));
    seConservar = new QSpinBox(gbAuto);
    seConservar->setObjectName(QStringLiteral("seConservar"));
    seConservar->setRange(1, 999);
    lbDarrera = new QLabel(gbAuto);
    lbDarrera->setObjectName(QStringLiteral("lbDarrera"));
    lbDarrera->setWordWrap(true);
    lbDarrera->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *carpeta = new QHBoxLayout;
    carpeta->addWidget(edCarpeta, 1);
    carpeta->addWidget(bCarpeta);
    auto *form = new QFormLayout(gbAuto);
    form->addRow(QStringLiteral("Cada"), seCadaDies);
    form->addRow(QStringLiteral("Carpeta"), carpeta);
    form->addRow(QStringLiteral("Conservar"), seConservar);
    form->addRow(lbDarrera);

    auto *layout = new QVBoxLayout(this);
    layout->addSpacing(8);
    layout->addWidget(bFCS, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(bRCS, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(gbAuto);
    layout->addWidget(Progres);
    setFixedWidth(440);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    CarregarTextos();
    mostrarCopiaAutomatica();
    connect(bFCS, &QToolButton::clicked, this, &TfrCopiaSeg::bFCSClick);
    connect(bRCS, &QToolButton::clicked, this, &TfrCopiaSeg::bRCSClick);
    connect(bCarpeta, &QToolButton::clicked, this, &TfrCopiaSeg::bCarpetaClick);
    // Either spin box writes the settings on every change. The folder is written only when editing
    // finishes (Enter or loss of focus).
    connect(seCadaDies, &QSpinBox::valueChanged, this, &TfrCopiaSeg::desarCopiaAutomatica);
    connect(seConservar, &QSpinBox::valueChanged, this, &TfrCopiaSeg::desarCopiaAutomatica);
    connect(edCarpeta, &QLineEdit::editingFinished, this, &TfrCopiaSeg::desarCopiaAutomatica);
}

TfrCopiaSeg::~TfrCopiaSeg() = default;

// CS0..CS2 give the title and the two buttons. TextosAuto holds Auto5..Auto13 in order, so
// value(0) is Auto5 and value(8) is Auto13. A missing key yields an empty string through value().
void TfrCopiaSeg::CarregarTextos()
{
    const QStringList t
        = llegirTextos(QStringLiteral("CopiaSeg"), clausNumerades(QStringLiteral("CS"), 0, 2));
    setWindowTitle(t.value(0));
    bFCS->setText(textBoto(t.value(1)));
    bRCS->setText(textBoto(t.value(2)));
    Missatges = llegirMissatges(QStringLiteral("CopiaSeg"), 8);
    TextosAuto
        = llegirTextos(QStringLiteral("CopiaSeg"), clausNumerades(QStringLiteral("Auto"), 5, 13));
    gbAuto->setTitle(TextosAuto.value(0));
    auto *form = static_cast<QFormLayout *>(gbAuto->layout());
    // Form rows 0 to 2 carry labels and take TextosAuto 1..3. Row 3 is lbDarrera alone, with no
    // label.
    for (int i = 0; i < 3; ++i) {
        if (auto *label = qobject_cast<QLabel *>(form->itemAt(i, QFormLayout::LabelRole)->widget()))
            label->setText(TextosAuto.value(1 + i));
    }
}

// Fills the widgets from the settings file and builds the status text. The signal blockers stop
// setValue from firing desarCopiaAutomatica and writing back what was just read; setText on
// edCarpeta never emits editingFinished.
void TfrCopiaSeg::mostrarCopiaAutomatica()
{
    const AjustosCopia a = llegirAjustosCopia(m_dades.FitxerIni);
    const QSignalBlocker b1(seCadaDies);
    const QSignalBlocker b2(seConservar);
    seCadaDies->setValue(a.cadaDies);
    edCarpeta->setText(QDir::toNativeSeparators(a.carpeta));
    seConservar->setValue(a.conservar);
    QStringList lines;
    // Read with no user or password, only to learn whether the database is on this computer. A
    // server's database disables the group and says so (Auto12).
    if (!BaseDades::delsAjustos(m_dades.FitxerIni, {}, {}).local()) {
        gbAuto->setEnabled(false);
        lines << TextosAuto.value(7);
    }
    const QLocale locale;
    // With a last good backup, Auto9 gets its date, its size in the system locale's units and its
    // file name; without one, Auto10 is shown. A recorded error adds Auto11 with the attempt's
    // date.
    if (a.darreraData.isValid())
        lines << TextosAuto.value(4).arg(a.darreraData.toString(QStringLiteral("dd/MM/yyyy HH:mm")),
            locale.formattedDataSize(a.darreraMida), a.darrerFitxer);
    else
        lines << TextosAuto.value(5);
    if (!a.darrerError.isEmpty())
        lines << TextosAuto.value(6).arg(
            a.darrerIntent.toString(QStringLiteral("dd/MM/yyyy HH:mm")), a.darrerError);
    lbDarrera->setText(lines.join(u'\n'));
}

// Only the three fields set here come from the window. When writing fails, the widgets are
// refilled from what the file still holds. That refill blocks the spin boxes' signals, so it does
// not call back here.
void TfrCopiaSeg::desarCopiaAutomatica()
{
    AjustosCopia a;
    a.cadaDies = seCadaDies->value();
    a.carpeta = QDir::fromNativeSeparators(edCarpeta->text().trimmed());
    a.conservar = seConservar->value();
    if (!desarAjustosCopia(m_dades.FitxerIni, a))
        mostrarCopiaAutomatica(); // what the file still says
}

// Starts at the folder in the edit, or at the default folder when the edit is empty. A cancelled
// dialog changes nothing. The choice is saved at once, because setText does not emit
// editingFinished.
void TfrCopiaSeg::bCarpetaClick()
{
    QFileDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dlgCarpetaCopies"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    dlg.setDirectory(edCarpeta->text().isEmpty() ? carpetaCopies() : edCarpeta->text());
    if (ModalSeam::exec(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    edCarpeta->setText(QDir::toNativeSeparators(dlg.selectedFiles().first()));
    desarCopiaAutomatica();
}

void TfrCopiaSeg::activarBotons(bool on)
{
    bFCS->setEnabled(on);
    bRCS->setEnabled(on);
}

// When Backup/ cannot be made, prepararDirCopies has already warned and no window opens.
void TfrCopiaSeg::bFCSClick()
{
    activarBotons(false);
    if (TFrCopiaSegCD::prepararDirCopies(m_dades.DirAplicacio)) {
        TFrCopiaSegCD *frCopiaSegCD = nullptr;
        ObrirFinestra(frCopiaSegCD, m_dades);
    }
    activarBotons(true);
}

// The automatic backup is checked before anything is paused, so a refusal leaves the alarm check
// and the connection as they were.
void TfrCopiaSeg::bRCSClick()
{
    // The automatic backup holds the database open: a restore now would find it in use.
    if (QWidget *principal = finestraPrincipal()) {
        if (auto *c = principal->findChild<CopiaAutomatica *>(); c && c->enCurs()) {
            MissatgeAtencio(TextosAuto.value(8));
            return;
        }
    }
    // r stays empty when the user declines, cancels the file dialog, or an exception is shown.
    activarBotons(false);
    std::optional<ResultatRestaurar> r;
    {
        // The pause ends with this block, before informar. reconnectar therefore runs after
        // bloquejar(false) and with Timer1 restored.
        const PausaRestauracio pausa(m_dades);
        try {
            if (DemanarContinuar(Missatges.value(0))) {
                QFileDialog OD(this);
                OD.setObjectName(QStringLiteral("OD"));
                OD.setOption(QFileDialog::DontUseNativeDialog);
                OD.setFileMode(QFileDialog::ExistingFile);
                OD.setAcceptMode(QFileDialog::AcceptOpen);
                OD.setNameFilter(filtreCopies());
                OD.setDirectory(carpetaCopies());
                if (ModalSeam::exec(OD) == QDialog::Accepted && !OD.selectedFiles().isEmpty())
                    r = restaurarArxiu(OD.selectedFiles().first());
            }
        } catch (const std::exception &e) {
            MissatgeError(Missatges.value(3) + u'\n' + QString::fromUtf8(e.what()));
        }
    }
    // Declined or cancelled: nothing was done, and nothing is said to be.
    if (r)
        informar(*r);
    activarBotons(true);
}

// Reads the settings with the user's database credentials, then runs the restore through
// executarFora with the dialog's progress bar and the Progres it feeds. r is filled inside the
// lambda.
ResultatRestaurar TfrCopiaSeg::restaurarArxiu(const QString &arxiu)
{
    const BaseDades bd = BaseDades::delsAjustos(
        m_dades.FitxerIni, m_dades.usuariBaseDades(), m_dades.contrasenyaBaseDades());
    ResultatRestaurar r;
    vz::Progres progres;
    executarFora(this, Progres, &progres, [&] { r = restaurar(bd, arxiu, &progres); });
    return r;
}

// extra gathers the restore's detail, where the replaced database went (Text7), and its warnings.
// amb prepends the main texts and drops empty entries. For example, EnUs with no old copy and no
// detail shows Text1, Text6 and then the warnings.
void TfrCopiaSeg::informar(const ResultatRestaurar &r)
{
    QStringList extra;
    if (!r.detall.isEmpty())
        extra << r.detall;
    if (!r.anterior.isEmpty())
        extra << Missatges.value(7).arg(QDir::toNativeSeparators(r.anterior));
    extra << r.avisos;
    auto amb = [&](const QStringList &texts) {
        QStringList all = texts + extra;
        all.removeAll(QString());
        return all.join(u'\n');
    };
    // Refused before the swap: the database is as it was. Refused after it (a server that
    // failed halfway), the old one is somewhere else now, and the text says where.
    const QString res = r.anterior.isEmpty() ? Missatges.value(6) : QString();
    switch (r.resultat) {
    case Restauracio::EnUs:
        MissatgeError(amb({ Missatges.value(1), res }));
        return;
    case Restauracio::Refusada:
        MissatgeError(amb({ Missatges.value(3), res }));
        return;
    case Restauracio::SenseDrets:
        MissatgeError(amb({ Missatges.value(5), res }));
        return;
    case Restauracio::Feta:
        break;
    }
    // If reconnecting fails, reconnectar shows its own error with the same extra text, and no
    // success message follows.
    if (reconnectar(extra.join(u'\n')))
        MissatgeAtencio(amb({ Missatges.value(4) }));
}

// Attaches the connection again while showing a wait. On failure it shows Text2 with the detail,
// passes the exception text to demanarCarpeta, and returns false. On success it reopens sdVisUs.
bool TfrCopiaSeg::reconnectar(const QString &detall)
{
    try {
        Connexio *con = &m_dades.ConAgenda();
        executarAmbEspera(*con, [con] { con->attachment(); });
    } catch (const std::exception &e) {
        MissatgeError(detall.isEmpty() ? Missatges.value(2) : Missatges.value(2) + u'\n' + detall);
        m_dades.demanarCarpeta(QString::fromUtf8(e.what()));
        return false;
    }
    m_dades.sdVisUs->open();
    return true;
}

} // namespace vz
