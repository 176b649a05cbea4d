#include "app/Principal.h"

#include "core/Ajustos.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "diary/Avisos.h"
#include "diary/Diari.h"
#include "diary/DiariGraella.h"
#include "diary/Setmanal.h"
#include "settings/FinestraAjuda.h"
#include "users/Colors.h"
#include "users/Entorn.h"
#include "users/UsVis.h"
#include "users/Usuaris.h"
#include "widgets/Ajuda.h"
#include "widgets/EnterTabConv.h"
#include "widgets/Icones.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QProxyStyle>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOption>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace vz {

namespace {

struct BotoBarra
{
    int page;
    const char *name;
    const char *caption; // Catalan design caption; the language file replaces it
    const char *icon; // freedesktop icon name
    int key; // "Pr<key>" of section "Principal"; -1 keeps the design caption
    void (TFrPrincipal::*handler)();
};

// Side bar pages and buttons in their order on the bar.
const BotoBarra kBotons[] = {
    { 0, "JvLookOutButton12", "Ajuda (F1)", "help-browser", 30,
        &TFrPrincipal::JvLookOutButton12Click },
    { 0, "JvLookOutButton1", "Diari (F2)", "x-office-calendar", 2, &TFrPrincipal::DiariExecute },
    { 0, "JvLookOutButton3", "Informe diari (F3)", "document-print-preview", 4,
        &TFrPrincipal::ObirInfDiariExecute },
    { 0, "JvLookOutButton2", "Setmanal (F4)", "view-grid", 3, &TFrPrincipal::SetmanalExecute },
    { 0, "JvLookOutButton7", "Informe setmanal (F5)", "document-print", 5,
        &TFrPrincipal::ObrirInfSetExecute },
    { 0, "bAvisosPendents", "Avisos pendents", "appointment-missed", -1,
        &TFrPrincipal::bAvisosPendentsClick },
    { 0, "LookOutButton6", "Color (F6)", "applications-graphics", 6,
        &TFrPrincipal::LookOutButton6Click },
    { 0, "JvLookOutButton13", "Cercar (Ctrl+F)", "system-search", -1,
        &TFrPrincipal::CercarExecute },
    { 1, "JvLookOutButton4", "Canviar (F7)", "system-users", 8,
        &TFrPrincipal::CanviUsuarisExecute },
    { 1, "JvLookOutButton5", "Registrar", "system-log-out", 9,
        &TFrPrincipal::JvLookOutButton5Click },
    { 1, "JvLookOutButton8", "Tancar", "system-lock-screen", 11,
        &TFrPrincipal::JvLookOutButton8Click },
    { 1, "JvLookOutButton6", "Gestió", "preferences-system", 10,
        &TFrPrincipal::JvLookOutButton6Click },
    { 2, "LookOutButton5", "Compartits (F8)", "x-office-address-book", 15,
        &TFrPrincipal::ContactesExecute },
    { 2, "JvLookOutButton9", "Personals (F9)", "avatar-default", 29,
        &TFrPrincipal::JvLookOutButton9Click },
    { 3, "LookOutButton2", "Horaris", "preferences-system-time", 17,
        &TFrPrincipal::LookOutButton2Click },
    { 3, "LookOutButton3", "Colors", "preferences-desktop-theme", 18,
        &TFrPrincipal::LookOutButton3Click },
    { 3, "LookOutButton4", "Servidor", "network-server", 19, &TFrPrincipal::LookOutButton4Click },
    { 3, "LookOutButton7", "Idioma", "preferences-desktop-locale", -1,
        &TFrPrincipal::LookOutButton7Click },
    { 3, "JvLookOutButton10", "Copia Seguretat", "drive-harddisk", 32,
        &TFrPrincipal::JvLookOutButton10Click },
    { 3, "bExportIcs", "Exportar iCalendar", "document-save-as", -1,
        &TFrPrincipal::bExportIcsClick },
    { 0, "bHistorial", "Historial (Ctrl+H)", "document-open-recent", -1,
        &TFrPrincipal::bHistorialClick },
};

const int kClauPagina[] = { 1, 7, 14, 16 };
const char *const kPagines[] = { "Vuzeda", "Usuaris", "Contactes", "Configuració" };

struct AccioTecla
{
    const char *name;
    Qt::Key key;
    int clau; // "Pr<clau>"; -1: no language key
    void (TFrPrincipal::*handler)();
};

const AccioTecla kAccions[] = {
    { "Diari", Qt::Key_F2, 22, &TFrPrincipal::DiariExecute },
    { "ObirInfDiari", Qt::Key_F3, 25, &TFrPrincipal::ObirInfDiariExecute },
    { "Setmanal", Qt::Key_F4, 23, &TFrPrincipal::SetmanalExecute },
    { "ObrirInfSet", Qt::Key_F5, 26, &TFrPrincipal::ObrirInfSetExecute },
    { "CanviUsuaris", Qt::Key_F7, 21, &TFrPrincipal::CanviUsuarisExecute },
    { "Contactes", Qt::Key_F8, 24, &TFrPrincipal::ContactesExecute },
    { "Action1", Qt::Key_F9, -1, &TFrPrincipal::JvLookOutButton9Click },
};

// The page headers of the bar are narrow too: their text takes the whole header, without the
// room the usual tab shape keeps at its right.
class EstilCapcalera : public QProxyStyle
{
public:
    QRect subElementRect(
        SubElement element, const QStyleOption *option, const QWidget *widget) const override
    {
        if (element == SE_ToolBoxTabContents)
            return option->rect;
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

// Buttons of the bar are narrow: a caption goes on as many lines as it needs, broken at blanks.
void posarText(QToolButton *button, const QString &text)
{
    const QFontMetrics fm(button->font());
    const int amplada = button->width() - 8;
    QStringList linies;
    for (const QString &paraula : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!linies.isEmpty() && fm.horizontalAdvance(linies.last() + u' ' + paraula) <= amplada)
            linies.last() += u' ' + paraula;
        else
            linies << paraula;
    }
    button->setText(linies.join(QLatin1Char('\n')));
    button->setToolTip(text);
}

} // namespace

TFrPrincipal::TFrPrincipal(QWidget *parent)
    : QMainWindow(parent)
    , hiHaSafata(&QSystemTrayIcon::isSystemTrayAvailable)
{
    setObjectName(QStringLiteral("FrPrincipal"));
    setWindowTitle(QString::fromUtf8("Vuzeda Morvel versió 3.00"));
    setStyleSheet(QStringLiteral("QMainWindow { background: white; }"));
    EnterTabConv1 = new TEnterTabConv(this);

    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    crearBarra();
    Frames = new QWidget(central);
    Frames->setObjectName(QStringLiteral("Frames"));
    layout->addWidget(Lk);
    layout->addWidget(Frames, 1);
    setCentralWidget(central);
    crearMarcs();
    crearAccions();
    crearDiaEquip();
    // Frames are stacked and hidden by turns, so the layout cannot see the day book's needs.
    Frames->setMinimumSize(frmDiari1->minimumSizeHint());
    resize(900, 640);

    // The alarm check runs once the login has switched the timer on.
    TDades &d = *Dades();
    connectarAvisos(d);
    setAvisComentari([](const QString &text) { obrirAvisComentari(*Dades(), text); });

    setWindowState(Qt::WindowNoState);
    const QString iconPath = d.DirPrograma + QStringLiteral("Vuzeda.ico");
    QImageReader reader(iconPath);
    if (reader.read().isNull()) {
        // Without the icon the rest of the creation is skipped: no tray icon, texts or login.
        MissatgeError(QStringLiteral("%1: %2").arg(iconPath, reader.errorString()));
        return;
    }
    const QIcon icon(iconPath);
    setWindowIcon(icon);
    crearSafata(icon);
    CarregarTextos();
    AplicarColors();
    // Set before the login, so that F1 there opens it too.
    setVisorAjuda(&TfrAjuda::obrir);
    m_completa = true;

    obrirAcces();
    obrirVisibles();
    frmUsuaris1->hide();
    frmUsVis1->hide();
    // Nothing more to show when the login ended the program.
    if (d.UsuariActiu == -1 || programaAcabat())
        return;
    const QDate diaAvisos = avisosEntrada();
    frmSetmanal1->Amagar();
    frmDiari1->Mostrar();
    frmSetmanal1->Amagar();
    obrirDiaAvisos(diaAvisos);
    frmDiari1->enfocarLinia();
}

TFrPrincipal::~TFrPrincipal()
{
    setAvisComentari({});
    setVisorAjuda({});
}

void TFrPrincipal::crearBarra()
{
    Lk = new QToolBox(this);
    Lk->setObjectName(QStringLiteral("Lk"));
    Lk->setFixedWidth(96);
    for (int p = 0; p < 4; ++p) {
        auto *page = new QWidget(Lk);
        page->setObjectName(QStringLiteral("lk%1").arg(p));
        auto *v = new QVBoxLayout(page);
        v->setContentsMargins(2, 4, 2, 4);
        v->setSpacing(6);
        Lk->addItem(page, QString::fromUtf8(kPagines[p]));
    }
    for (const BotoBarra &b : kBotons) {
        QWidget *page = Lk->widget(b.page);
        auto *button = new QToolButton(page);
        button->setObjectName(QLatin1String(b.name));
        button->setFixedWidth(88);
        posarText(button, QString::fromUtf8(b.caption));
        button->setIcon(iconaTema(QLatin1String(b.icon)));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(button, &QToolButton::clicked, this, b.handler);
        page->layout()->addWidget(button);
        m_botons << button;
    }
    for (int p = 0; p < 4; ++p)
        static_cast<QVBoxLayout *>(Lk->widget(p)->layout())->addStretch(1);
    // A page taller than the window scrolls up and down only: the bar is wide enough for its
    // scroll bar, so no caption is cut and no sideways bar appears.
    const int barra = Lk->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Lk);
    Lk->setFixedWidth(96 + barra);
    for (QScrollArea *area : Lk->findChildren<QScrollArea *>())
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *estil = new EstilCapcalera;
    estil->setParent(Lk);
    // A click on a header counts even on the page already open; the bar changes page first.
    for (QAbstractButton *capcalera :
        Lk->findChildren<QAbstractButton *>(QStringLiteral("qt_toolbox_toolboxbutton"))) {
        capcalera->setStyle(estil);
        connect(capcalera, &QAbstractButton::clicked, this, &TFrPrincipal::LkClick);
    }
    connect(Lk, &QToolBox::currentChanged, this, &TFrPrincipal::LkClick);
}

void TFrPrincipal::crearMarcs()
{
    auto *stack = new QGridLayout(Frames);
    stack->setContentsMargins(0, 0, 0, 0);
    frmDiari1 = new TfrmDiari(Frames);
    frmSetmanal1 = new TfrmSetmanal(Frames);
    frmUsuaris1 = new TfrmUsuaris(Frames);
    frmUsVis1 = new TfrmUsVis(Frames);
    lbSessioTancada = new QLabel(Frames);
    lbSessioTancada->setObjectName(QStringLiteral("lbSessioTancada"));
    lbSessioTancada->setAlignment(Qt::AlignCenter);
    lbSessioTancada->setWordWrap(true);
    lbSessioTancada->setStyleSheet(QStringLiteral("QLabel { color: #404860; font-size: 14pt; }"));
    for (QWidget *frame : { static_cast<QWidget *>(frmDiari1), static_cast<QWidget *>(frmSetmanal1),
             static_cast<QWidget *>(frmUsuaris1), static_cast<QWidget *>(frmUsVis1),
             static_cast<QWidget *>(lbSessioTancada) }) {
        stack->addWidget(frame, 0, 0);
        frame->hide();
    }
}

void TFrPrincipal::crearAccions()
{
    for (const AccioTecla &a : kAccions) {
        auto *action = new QAction(QLatin1String(a.name), this);
        action->setObjectName(QLatin1String(a.name));
        action->setShortcut(QKeySequence(a.key));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, a.handler);
        addAction(action);
        m_accions << action;
    }
    Diari = m_accions[0];
    ObirInfDiari = m_accions[1];
    Setmanal = m_accions[2];
    ObrirInfSet = m_accions[3];
    CanviUsuaris = m_accions[4];
    Contactes = m_accions[5];
    Action1 = m_accions[6];
    Action1->setText(QStringLiteral("ContactesPers"));
    Cercar = new QAction(QStringLiteral("Cercar"), this);
    Cercar->setObjectName(QStringLiteral("Cercar"));
    Cercar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    Cercar->setShortcutContext(Qt::WindowShortcut);
    connect(Cercar, &QAction::triggered, this, &TFrPrincipal::CercarExecute);
    addAction(Cercar);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Restaurar1
        = PopupMenu1->addAction(QStringLiteral("Restaurar"), this, &TFrPrincipal::Restaurar1Click);
    Restaurar1->setObjectName(QStringLiteral("Restaurar1"));
    Sortir1 = PopupMenu1->addAction(QStringLiteral("Sortir"), this, &TFrPrincipal::Sortir1Click);
    Sortir1->setObjectName(QStringLiteral("Sortir1"));
}

void TFrPrincipal::crearSafata(const QIcon &icon)
{
    Safata = new QSystemTrayIcon(icon, this);
    Safata->setObjectName(QStringLiteral("Safata"));
    Safata->setToolTip(
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().left(63));
    Safata->setContextMenu(PopupMenu1); // the right button opens it where the mouse is
    connect(Safata, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            Restaurar1Click();
    });
    if (hiHaSafata())
        Safata->show();
}

QToolButton *TFrPrincipal::boto(const QString &name) const
{
    for (QToolButton *b : m_botons) {
        if (b->objectName() == name)
            return b;
    }
    return nullptr;
}

void TFrPrincipal::CarregarTextos()
{
    const QStringList t
        = llegirTextos(QStringLiteral("Principal"), clausNumerades(QStringLiteral("Pr"), 0, 33));
    setWindowTitle(t[0]);
    for (int p = 0; p < 4; ++p)
        Lk->setItemText(p, t[kClauPagina[p]]);
    for (int i = 0; i < m_botons.size(); ++i) {
        if (kBotons[i].key >= 0)
            posarText(m_botons[i], t[kBotons[i].key]);
    }
    for (int i = 0; i < m_accions.size(); ++i) {
        if (kAccions[i].clau >= 0)
            m_accions[i]->setText(t[kAccions[i].clau]);
    }
    // Buttons added later take their captions from their own windows' sections.
    posarText(boto(QStringLiteral("bAvisosPendents")),
        llegirTextos(QStringLiteral("AvisosPerduts"), { QStringLiteral("Ap10") }).value(0));
    posarText(boto(QStringLiteral("bExportIcs")),
        llegirTextos(QStringLiteral("ExportIcs"), { QStringLiteral("Ex6") }).value(0));
    posarText(boto(QStringLiteral("bHistorial")),
        llegirTextos(QStringLiteral("Historial"), { QStringLiteral("Hi17") }).value(0));
    Restaurar1->setText(t[27]);
    lbSessioTancada->setText(t[33]);
    Sortir1->setText(t[28]);
    Missatges = llegirMissatges(QStringLiteral("Principal"), 1);
    // The search keeps its captions in its own section.
    const QStringList tc
        = llegirTextos(QStringLiteral("Cerca"), { QStringLiteral("Ce21"), QStringLiteral("Ce22") });
    if (QToolButton *b = boto(QStringLiteral("JvLookOutButton13")))
        posarText(b, tc[0]);
    Cercar->setText(tc[1]);
    textosDiaEquip();
}

void TFrPrincipal::AplicarColors()
{
    const QColor colour = Ajustos(Dades()->FitxerIni).valor(ajust::ColorML);
    Lk->setStyleSheet(QStringLiteral("QToolBox, QToolBox > QWidget, QToolBox QScrollArea, "
                                     "QToolBox QScrollArea > QWidget > QWidget { background: %1; }")
                          .arg(colour.name()));
}

void TFrPrincipal::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A new language file: the data module's texts first, as the frames (told after this
    // window) show its day names.
    if (event->type() == QEvent::LanguageChange && m_completa && Dades()) {
        Dades()->CarregarTextos();
        CarregarTextos();
        return;
    }
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // Hidden, the window is reached through the notification icon; where the desktop has no
    // notification area it stays minimised, so it is never lost.
    if (Safata && hiHaSafata()) {
        Safata->show();
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
    }
}

bool TFrPrincipal::event(QEvent *event)
{
    const bool done = QMainWindow::event(event);
    // After the login and whenever the window comes back from a modal window, typing goes to
    // the day book unless something of the window already has the keyboard.
    if (event->type() == QEvent::WindowActivate && frmDiari1 && frmDiari1->isVisible()) {
        QWidget *focus = QApplication::focusWidget();
        // The grid itself holds it before its lines have their editors (a hidden window).
        if (!focus || !isAncestorOf(focus) || !focus->isVisible()
            || focus == frmDiari1->DBCtrlGrid1)
            frmDiari1->enfocarLinia();
    }
    return done;
}

void TFrPrincipal::Restaurar1Click()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TFrPrincipal::Sortir1Click()
{
    frmDiari1->publicarEdicio();
    if (!Dades()->potDeixarDia())
        return;
    if (Safata)
        Safata->hide();
    QCoreApplication::processEvents();
    AcabarPrograma();
}

void TFrPrincipal::closeEvent(QCloseEvent *event)
{
    frmDiari1->publicarEdicio();
    // A note not saved is never dropped unseen: the user may try again, take it or stay.
    if (!Dades()->potDeixarDia()) {
        event->ignore();
        return;
    }
    event->accept();
    AcabarPrograma();
}

} // namespace vz
