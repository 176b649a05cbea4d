/*
 * Asks where the database lives, on this computer or on a named server, and in which folder, and
 * stores the server name and the folder in the settings file. The constructor shows why it was
 * opened when a reason is given, then fills the boxes from the stored values or from defaults.
 * AcceptarExecute checks the folder and writes both values, closing only when the write succeeded.
 * demanarCarpetaDades shows the dialog at once at start-up, otherwise through obrirFinestra, and
 * reports whether it was accepted.
 */
#include "settings/ConfigDir.h"

#include "core/Ajustos.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "widgets/Finestres.h"
#include "widgets/ModalSeam.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vz {

// Opened while connected: no engine detail and not at start-up.
TfrConfigDir::TfrConfigDir(
    const QString &fitxerIni, const QString &dirAplicacio, const QString &reason, QWidget *parent)
    : TfrConfigDir(fitxerIni, dirAplicacio, reason, {}, false, parent)
{ }

TfrConfigDir::TfrConfigDir(const QString &fitxerIni, const QString &dirAplicacio,
    const QString &reason, const QString &detail, bool arrencada, QWidget *parent)
    : QDialog(parent ? parent : finestraPrincipal(),
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_fitxerIni(fitxerIni)
    , m_arrencada(arrencada)
{
    setObjectName(QStringLiteral("frConfigDir"));
    setWindowTitle(QStringLiteral("Localització de les dades"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));

    lbMotiu = new QLabel(reason, this);
    lbMotiu->setObjectName(QStringLiteral("lbMotiu"));
    lbMotiu->setWordWrap(true);
    lbMotiu->setStyleSheet(QStringLiteral("color: #a00000;"));
    lbMotiu->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Both labels are hidden when they have no text, so they leave no blank space.
    lbMotiu->setVisible(!reason.isEmpty());
    lbDetall = new QLabel(detail, this);
    lbDetall->setObjectName(QStringLiteral("lbDetall"));
    lbDetall->setWordWrap(true);
    lbDetall->setStyleSheet(QStringLiteral("color: #606060; font-size: small;"));
    lbDetall->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbDetall->setVisible(!detail.isEmpty());

    Label1 = new QLabel(QStringLiteral("Nom del servidor"), this);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2 = new QLabel(QStringLiteral("Directori dades"), this);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ckLoc = new QCheckBox(QStringLiteral("Servidor"), this);
    ckLoc->setObjectName(QStringLiteral("ckLoc"));
    ckLoc->setLayoutDirection(Qt::RightToLeft);
    Edit1 = new QLineEdit(QStringLiteral("local"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setMinimumWidth(240);
    bTriar = new QToolButton(this);
    bTriar->setObjectName(QStringLiteral("bTriar"));
    bTriar->setText(QStringLiteral("…"));
    bTriar->setIcon(QIcon::fromTheme(QStringLiteral("folder-open")));
    connect(bTriar, &QToolButton::clicked, this, &TfrConfigDir::bTriarClick);

    ActionToolBar1 = new QToolBar(this);
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Acceptar = ActionToolBar1->addAction(QStringLiteral("Acceptar"));
    Acceptar->setObjectName(QStringLiteral("Acceptar"));
    ActionToolBar1->addSeparator();
    Cancellar = ActionToolBar1->addAction(QStringLiteral("&Cancel·lar"));
    Cancellar->setObjectName(QStringLiteral("Cancellar"));
    connect(Acceptar, &QAction::triggered, this, &TfrConfigDir::AcceptarExecute);
    connect(Cancellar, &QAction::triggered, this, &TfrConfigDir::CancellarExecute);
    connect(ckLoc, &QCheckBox::clicked, this, &TfrConfigDir::ckLocClick);

    auto *grid = new QGridLayout;
    grid->addWidget(ckLoc, 0, 1);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(Edit2, 2, 1);
    grid->addWidget(bTriar, 2, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ActionToolBar1);
    layout->addWidget(lbMotiu);
    layout->addWidget(lbDetall);
    layout->addLayout(grid);
    // Fixed to what it holds: a resizable dialog gets the window frame's grip strip at its foot.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Texts come first: CarregarTextos also fills Edit1 and Edit2, and the stored values written
    // just below must replace them.
    CarregarTextos();
    ActionToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; }"));

    const auto [server, folder] = Ajustos(m_fitxerIni).valors(ajust::Servidor, ajust::DirServ);
    // Only a name other than "localhost", in any case, counts as a server: a stored "LocalHost"
    // leaves the box unchecked and Edit1 showing "local".
    const bool remote
        = !server.isEmpty() && server.compare(QLatin1String("LOCALHOST"), Qt::CaseInsensitive) != 0;
    ckLoc->setChecked(remote);
    Edit1->setText(remote ? server : QStringLiteral("local"));
    // With no folder stored, for instance dirAplicacio "C:/App/", the box shows "C:/App/Dades/".
    Edit2->setText(folder.isEmpty() ? dirAplicacio + QStringLiteral("Dades/") : folder);
    // Sets Edit1's enabled state to match the box that was just set.
    ckLocClick();
    // The folder is what a person comes here to type, and Enter takes it as "Aceptar" does.
    Edit2->setFocus();
    connect(Edit1, &QLineEdit::returnPressed, this, &TfrConfigDir::AcceptarExecute);
    connect(Edit2, &QLineEdit::returnPressed, this, &TfrConfigDir::AcceptarExecute);
}

void TfrConfigDir::CarregarTextos()
{
    const QStringList t
        = llegirTextos(QStringLiteral("ConfigDir"), clausNumerades(QStringLiteral("Co"), 0, 12));
    setWindowTitle(t[0]);
    Label1->setText(t[1]);
    Label2->setText(t[2]);
    Edit1->setText(t[3]);
    ckLoc->setText(t[4]);
    Edit2->setText(t[5]);
    Acceptar->setText(t[9]);
    Cancellar->setText(t[10]);
    bTriar->setToolTip(t[11]);
    m_titolTriar = t[12];
    // Message 0 is the notice that the change waits for the next start, message 1 the warning
    // about an empty folder.
    Missatges = llegirMissatges(QStringLiteral("ConfigDir"), 2);
}

void TfrConfigDir::ckLocClick()
{
    Edit1->setEnabled(ckLoc->isChecked());
    // An unchecked box always shows "local"; the name typed before is lost.
    if (!ckLoc->isChecked())
        Edit1->setText(QStringLiteral("local"));
}

QString TfrConfigDir::ambSeparador(const QString &folder)
{
    // "D:\Dades" becomes "D:\Dades/"; "D:/Dades/" is returned unchanged.
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

void TfrConfigDir::AcceptarExecute()
{
    const QString folder = Edit2->text().trimmed();
    if (folder.isEmpty()) {
        // An empty folder would put the database at the root of the disk.
        MissatgeAtencio(Missatges.value(1));
        Edit2->setFocus();
        return;
    }
    // With the box unchecked, "localhost" is stored whatever Edit1 shows; checked, the trimmed
    // name is stored, and an empty one is later read back as this computer.
    const QString server
        = ckLoc->isChecked() ? Edit1->text().trimmed() : QStringLiteral("localhost");
    // Server and folder go in one write; if it fails the dialog stays open with the folder
    // focused.
    if (!Ajustos(m_fitxerIni)
             .escriure(ajust::Servidor)
             .posar(ajust::Servidor, server)
             .posar(ajust::DirServ, ambSeparador(folder))
             .desar()) {
        // Told why (a character the file cannot hold, or no access): nothing was saved.
        Edit2->setFocus();
        return;
    }
    // At start-up the program connects with it straight away; only a change made while
    // connected waits for the next start.
    if (!m_arrencada)
        MissatgeAtencio(Missatges.value(0));
    m_tancant = true;
    accept();
}

void TfrConfigDir::bTriarClick()
{
    // Qt's own dialog, so that it goes through the modal seam like every other window.
    // It opens at the folder typed, or at the nearest folder above it that exists.
    QString start = QDir::cleanPath(Edit2->text().trimmed());
    // Walks up until an existing folder is found: with only "/home/u" existing, "/home/u/a/b" goes
    // to "/home/u/a", then "/home/u". At a root, path() gives the same string back, which stops
    // the loop.
    while (!start.isEmpty() && !QFileInfo(start).isDir()) {
        const QString up = QFileInfo(start).path();
        if (up == start)
            break;
        start = up;
    }
    // When nothing typed leads to an existing folder, an empty box for instance, it opens at the
    // home folder.
    QFileDialog chooser(this, m_titolTriar, QFileInfo(start).isDir() ? start : QDir::homePath());
    chooser.setObjectName(QStringLiteral("triarCarpeta"));
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly, true);
    chooser.setOption(QFileDialog::DontUseNativeDialog, true);
    if (ModalSeam::exec(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    // Stored with forward slashes and ending in one, the same form AcceptarExecute writes.
    Edit2->setText(ambSeparador(QDir::fromNativeSeparators(chooser.selectedFiles().first())));
    Edit2->setFocus();
}

void TfrConfigDir::CancellarExecute()
{
    m_tancant = true;
    // The base class's reject, because this class's reject() calls back into this method.
    QDialog::reject();
}

// Escape and the title bar's close (Alt+F4) are "Cancel·lar", as in every other window.
void TfrConfigDir::reject()
{
    CancellarExecute();
}

void TfrConfigDir::closeEvent(QCloseEvent *event)
{
    // A close from the window frame marks the dialog as closing before the base class handles it.
    m_tancant = true;
    QDialog::closeEvent(event);
}

bool demanarCarpetaDades(const QString &fitxerIni, const QString &dirAplicacio,
    const QString &motiu, const QString &detall, bool arrencada)
{
    // At start-up the dialog lives on the stack and the answer is the result of its exec.
    if (arrencada) {
        TfrConfigDir frConfigDir(fitxerIni, dirAplicacio, motiu, detall, true);
        return ModalSeam::exec(frConfigDir) == QDialog::Accepted;
    }
    // desat turns true only through the accepted signal, which this dialog emits only after
    // AcceptarExecute stored the values.
    bool desat = false;
    obrirFinestra([&]() -> std::unique_ptr<QDialog> {
        auto window = std::make_unique<TfrConfigDir>(fitxerIni, dirAplicacio, motiu);
        QObject::connect(window.get(), &QDialog::accepted, [&desat] { desat = true; });
        return window;
    });
    return desat;
}

} // namespace vz
