/*
 * The backup-to-disc dialog: it makes an archive of the database inside a working folder of its
 * own under Backup/, then copies it to the file named in Edit1 or records it on a disc through
 * Gravador. Each action first makes the archive afresh with CrearCopia. A copy runs through
 * executarFora. A recording is started by Gravador::gravar and ends through its acabat signal in
 * gravacioAcabada. From the start of a recording until gravacioAcabada, m_gravant is set and the
 * window refuses to close, reject or finish, so the archive stays in place.
 */
#include "backup/finestres/CopiaSegCD.h"

#include "backup/Copia.h"
#include "backup/Zip.h"
#include "backup/finestres/Gravador.h"
#include "backup/finestres/Treball.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "widgets/Finestres.h"
#include "widgets/ModalSeam.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace vz {

namespace {

// Language-file section for this window's texts and messages, also used by prepararDirCopies.
const QString kSeccio = QStringLiteral("CopiaSegCD");

// A smaller variant of the backup window's large button: 40-pixel icon, 150 by 70 at least, with
// no font or direction of its own.
QToolButton *botoGran(
    QWidget *parent, const QString &name, const QString &icon, QStyle::StandardPixmap fallback)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIcon(QIcon::fromTheme(icon, parent->style()->standardIcon(fallback)));
    b->setIconSize(QSize(40, 40));
    b->setMinimumSize(150, 70);
    return b;
}

} // namespace

// mkpath also succeeds when the folder already exists. dirAplicacio must end with a separator,
// since "Backup" is appended directly: "/app/" gives "/app/Backup".
bool TFrCopiaSegCD::prepararDirCopies(const QString &dirAplicacio)
{
    if (QDir().mkpath(dirAplicacio + QStringLiteral("Backup")))
        return true;
    MissatgeAtencio(llegirMissatges(kSeccio, 15).value(8));
    return false;
}

// The archive name comes from today's date, and the working folder is named after it. If
// CarpetaTreball throws, m_carpeta stays null and FitxerCopia empty; CrearCopia reports this when
// a backup is asked for. Edit1 proposes the default backup folder plus the same name.
TFrCopiaSegCD::TFrCopiaSegCD(TDades &dades, QWidget *parent)
    : QDialog(parent ? parent : finestraPrincipal())
    , m_dades(dades)
    , m_gravador(std::make_unique<Gravador>())
{
    setObjectName(QStringLiteral("FrCopiaSegCD"));
    setWindowTitle(QStringLiteral("Còpia de seguretat"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    crearControls();
    CarregarTextos();

    QStringList v;
    const BaseDades bd = BaseDades::delsAjustos(m_dades.FitxerIni, {}, {});
    CamiBaseDades = bd.local() ? bd.fitxer() : vz::CamiBaseDades(bd.servidor, bd.dirServ);
    const QString nom = nomFitxerCopia(QDate::currentDate());
    DirCopies = m_dades.DirAplicacio + QStringLiteral("Backup/");
    try {
        m_carpeta = std::make_unique<CarpetaTreball>(DirCopies + nom);
        FitxerCopia = m_carpeta->path() + nom;
    } catch (const ErrorCopia &) {
        // Said when a backup is asked for.
    }
    Edit1->setText(carpetaCopies() + nom);

    connect(JvImgBtn2, &QToolButton::clicked, this, &TFrCopiaSegCD::JvImgBtn2Click);
    connect(bCopia, &QToolButton::clicked, this, &TFrCopiaSegCD::bCopiaClick);
    connect(bBurn, &QToolButton::clicked, this, &TFrCopiaSegCD::bBurnClick);
    connect(cbDrives, &QComboBox::activated, this, &TFrCopiaSegCD::cbDrivesChange);
    connect(m_gravador.get(), &Gravador::linia, this, &TFrCopiaSegCD::linia);
    connect(m_gravador.get(), &Gravador::acabat, this, &TFrCopiaSegCD::gravacioAcabada);
}

// The recorder goes first: its destructor cancels a recording under way and waits for the drive to
// go idle before the working folder and its archive are released.
TFrCopiaSegCD::~TFrCopiaSegCD()
{
    // The window closed without done() (destroyed by its opener): the archive goes all the same.
    m_gravador.reset();
    m_carpeta.reset();
}

// Builds the widgets with Catalan captions that CarregarTextos then replaces. Memo1 takes all
// spare height in the fixed 547 by 406 window.
void TFrCopiaSegCD::crearControls()
{
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    top->setAutoFillBackground(true);
    top->setStyleSheet(QStringLiteral("#Panel1 { background: silver; }"));
    Label2 = new QLabel(QStringLiteral("Destino: "), top);
    Edit1 = new QLineEdit(top);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    JvImgBtn2 = new QToolButton(top);
    JvImgBtn2->setObjectName(QStringLiteral("JvImgBtn2"));
    JvImgBtn2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    JvImgBtn2->setIcon(QIcon::fromTheme(
        QStringLiteral("document-open"), style()->standardIcon(QStyle::SP_DirOpenIcon)));
    bCopia = botoGran(
        top, QStringLiteral("bCopia"), QStringLiteral("drive-harddisk"), QStyle::SP_DriveHDIcon);
    auto *topLayout = new QGridLayout(top);
    topLayout->addWidget(Label2, 0, 0);
    topLayout->addWidget(Edit1, 0, 1);
    topLayout->addWidget(JvImgBtn2, 0, 2);
    topLayout->addWidget(bCopia, 1, 1, 1, 2, Qt::AlignRight);

    auto *lower = new QWidget(this);
    Label1 = new QLabel(QStringLiteral("Unitat  : "), lower);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbDrives = new QComboBox(lower);
    cbDrives->setObjectName(QStringLiteral("cbDrives"));
    cbDrives->setEditable(false);
    Regravable = new QCheckBox(QStringLiteral("Borrar disc regravable"), lower);
    Regravable->setObjectName(QStringLiteral("Regravable"));
    Expulsar = new QCheckBox(QStringLiteral("Treure disc després de gravar"), lower);
    Expulsar->setObjectName(QStringLiteral("Expulsar"));
    bBurn = botoGran(
        lower, QStringLiteral("bBurn"), QStringLiteral("media-optical"), QStyle::SP_DriveCDIcon);
    auto *lowerLayout = new QGridLayout(lower);
    lowerLayout->addWidget(Label1, 0, 0);
    lowerLayout->addWidget(cbDrives, 0, 1);
    lowerLayout->addWidget(Regravable, 1, 1);
    lowerLayout->addWidget(Expulsar, 2, 1);
    lowerLayout->addWidget(bBurn, 0, 2, 3, 1);
    lowerLayout->setColumnStretch(1, 1);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFont(QFont(QStringLiteral("Courier New"), 9));
    Progres = new QProgressBar(this);
    Progres->setObjectName(QStringLiteral("Progres"));
    Progres->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(top);
    layout->addWidget(lower);
    layout->addWidget(Progres);
    layout->addWidget(Memo1, 1);
    setFixedSize(547, 406);
}

// CS0..CS7 give the title, the captions and the two labels. Missatges holds Text0..Text19.
void TFrCopiaSegCD::CarregarTextos()
{
    const QStringList t = llegirTextos(kSeccio, clausNumerades(QStringLiteral("CS"), 0, 7));
    setWindowTitle(t.value(0));
    JvImgBtn2->setText(t.value(1));
    bCopia->setText(textBoto(t.value(2)));
    bBurn->setText(textBoto(t.value(3)));
    Label1->setText(t.value(4));
    Regravable->setText(t.value(5));
    Expulsar->setText(t.value(6));
    Label2->setText(t.value(7));
    Missatges = llegirMissatges(kSeccio, 20);
}

// The drive list is filled on the first show only; showing the window again would add every drive
// twice.
void TFrCopiaSegCD::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_mostrada) {
        m_mostrada = true;
        FormShow();
    }
}

// Scanning for drives releases any drive held. With no drive found, recording is disabled and
// Text7 is logged. Otherwise the first drive is chosen and grabbed through cbDrivesChange.
void TFrCopiaSegCD::FormShow()
{
    Memo1->clear();
    if (Gravador::disponible()) {
        for (const QString &drive : m_gravador->unitats())
            cbDrives->addItem(drive);
    }
    // Without a writer to record on, the button would only fail later.
    if (cbDrives->count() == 0) {
        bBurn->setEnabled(false);
        linia(Missatges.value(7));
        return;
    }
    cbDrives->setCurrentIndex(0);
    cbDrivesChange();
}

// Recording is enabled only when copying is, so a drive added while a task runs does not reopen
// the button. The new drive becomes the chosen one and is grabbed.
void TFrCopiaSegCD::afegirUnitat(const QString &adreca)
{
    bBurn->setEnabled(bCopia->isEnabled());
    cbDrives->addItem(adreca);
    cbDrives->setCurrentIndex(cbDrives->count() - 1);
    cbDrivesChange();
}

void TFrCopiaSegCD::cbDrivesChange()
{
    m_gravador->triar(cbDrives->currentText());
}

// Recording also needs at least one drive in the list.
void TFrCopiaSegCD::activarBotons(bool on)
{
    bCopia->setEnabled(on);
    bBurn->setEnabled(on && cbDrives->count() > 0);
}

void TFrCopiaSegCD::linia(const QString &text)
{
    Memo1->appendPlainText(text);
}

// A missing working folder gives Text14 and Text8 without trying. A verification failure shows
// Text19, and a copy failure Text14; either shows Text15 when rights are lacking. Any other
// exception shows Text14 with its text.
bool TFrCopiaSegCD::CrearCopia()
{
    const BaseDades bd = BaseDades::delsAjustos(
        m_dades.FitxerIni, m_dades.usuariBaseDades(), m_dades.contrasenyaBaseDades());
    vz::Progres progres;
    if (!m_carpeta) {
        MissatgeError(Missatges.value(14) + u'\n' + Missatges.value(8));
        return false;
    }
    try {
        executarFora(this, Progres, &progres, [&] { crearCopia(bd, FitxerCopia, &progres); });
        return true;
    } catch (const ErrorVerificacio &e) {
        // Not a fault of the backup: the database itself wants looking after.
        MissatgeError(Missatges.value(e.senseDrets() ? 15 : 19) + u'\n' + e.text());
    } catch (const ErrorCopia &e) {
        MissatgeError(Missatges.value(e.senseDrets() ? 15 : 14) + u'\n' + e.text());
    } catch (const std::exception &e) {
        MissatgeError(Missatges.value(14) + u'\n' + QString::fromUtf8(e.what()));
    }
    return false;
}

// A file or a dangling link at the destination counts as existing: exists() is false for a broken
// link, isSymLink() is not. Declining the replacement returns without the closing Text13. Every
// other path ends with Text13, whether the archive or the copy failed or worked.
void TFrCopiaSegCD::bCopiaClick()
{
    activarBotons(false);
    if (CrearCopia()) {
        const QString desti = Edit1->text();
        const QFileInfo info(desti);
        const bool substituir = info.exists() || info.isSymLink();
        // An earlier backup of the same name is replaced only when the user says so.
        if (substituir
            && !DemanarContinuar(Missatges.value(18).arg(QDir::toNativeSeparators(desti)))) {
            activarBotons(true);
            return;
        }
        try {
            executarFora(
                this, Progres, nullptr, [&] { copiarArxiu(FitxerCopia, desti, substituir); });
            linia(Missatges.value(17).arg(desti)); // where to find it afterwards
        } catch (const ErrorCopia &e) {
            MissatgeError(Missatges.value(9) + QFileInfo(FitxerCopia).fileName()
                + QStringLiteral(" a ") + QDir::toNativeSeparators(desti) + u'\n'
                + Missatges.value(10) + u'\n' + e.text());
        }
    }
    MissatgeAtencio(Missatges.value(13));
    activarBotons(true);
}

// Erasing needs the box ticked and a full or appendable disc that can be erased. esborrar blocks
// in an event loop that ignores user input until the drive is idle. m_gravant is set before
// gravar, so each failure path goes through gravacioAcabada, which clears it and re-enables the
// buttons.
void TFrCopiaSegCD::bBurnClick()
{
    activarBotons(false);
    if (!CrearCopia()) {
        MissatgeAtencio(Missatges.value(13));
        activarBotons(true);
        return;
    }
    QString error;
    if (Regravable->isChecked()) {
        if (!m_gravador->esborrable()) {
            MissatgeError(Missatges.value(0));
            MissatgeAtencio(Missatges.value(13));
            activarBotons(true);
            return;
        }
        if (!m_gravador->esborrar(&error)) {
            gravacioAcabada(false, error);
            return;
        }
    }
    linia(Missatges.value(1));
    m_gravant = true;
    QString nom;
    if (!m_gravador->gravar(FitxerCopia, &error, &nom)) {
        gravacioAcabada(false, error);
        return;
    }
    // The name differs when the disc already holds a file of that name: "X.csa" is recorded as
    // "X_2.csa", and Text16 logs it.
    if (nom != QFileInfo(FitxerCopia).fileName())
        linia(Missatges.value(16).arg(nom));
    // Otherwise the writer reports the end through gravacioAcabada.
}

// m_gravant is cleared first, so the window may close again. Ejecting is tried only after a good
// recording with the box ticked; Text2 or Text3 says how it went.
void TFrCopiaSegCD::gravacioAcabada(bool ok, const QString &error)
{
    m_gravant = false;
    linia(ok ? Missatges.value(4) : Missatges.value(5) + error);
    if (ok && Expulsar->isChecked())
        linia(m_gravador->expulsar() ? Missatges.value(2) : Missatges.value(3));
    MissatgeAtencio(Missatges.value(13));
    activarBotons(true);
}

// Opens at the file in Edit1. A name typed without an extension gets ".csa".
void TFrCopiaSegCD::JvImgBtn2Click()
{
    QFileDialog SD(this);
    SD.setObjectName(QStringLiteral("SD"));
    SD.setOption(QFileDialog::DontUseNativeDialog);
    SD.setAcceptMode(QFileDialog::AcceptSave);
    // An existing file is asked about when the copy is made, through the program's own question.
    SD.setOption(QFileDialog::DontConfirmOverwrite);
    SD.setNameFilter(QStringLiteral("Copia Seguretat Vuzeda (*.csa)"));
    SD.setDefaultSuffix(QStringLiteral("csa"));
    SD.selectFile(Edit1->text());
    if (ModalSeam::exec(SD) == QDialog::Accepted && !SD.selectedFiles().isEmpty())
        Edit1->setText(SD.selectedFiles().first());
}

// The archive being recorded must not go away under the writer: the window stays open.
void TFrCopiaSegCD::closeEvent(QCloseEvent *event)
{
    if (m_gravant) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape and the close button reach here; both are ignored while a recording runs.
void TFrCopiaSegCD::reject()
{
    if (!m_gravant)
        QDialog::reject();
}

// The archive file is removed before the working folder is released. While recording, nothing
// happens and the window stays.
void TFrCopiaSegCD::done(int result)
{
    if (m_gravant)
        return;
    QFile::remove(FitxerCopia);
    m_carpeta.reset();
    QDialog::done(result);
}

} // namespace vz
