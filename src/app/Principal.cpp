#include "app/Principal.h"

#include "core/EnterTabConv.h"
#include "core/Escriptori.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QStackedWidget>
#include <QSystemTrayIcon>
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
    const char *icon;    // freedesktop icon name
};

// Side bar pages and buttons in their order on the bar.
const BotoBarra kBotons[] = {
    {0, "JvLookOutButton12", "Ajuda (F1)", "help-contents"},
    {0, "JvLookOutButton1", "Diari (F2)", "x-office-calendar"},
    {0, "JvLookOutButton3", "Informe diari (F3)", "document-print-preview"},
    {0, "JvLookOutButton2", "Setmanal (F4)", "view-calendar-week"},
    {0, "JvLookOutButton7", "Informe setmanal (F5)", "document-print"},
    {0, "LookOutButton6", "Color (F6)", "preferences-desktop-color"},
    {1, "JvLookOutButton4", "Canviar (F7)", "system-users"},
    {1, "JvLookOutButton5", "Registrar", "system-log-out"},
    {1, "JvLookOutButton8", "Tancar", "system-lock-screen"},
    {1, "JvLookOutButton6", "Gestió", "preferences-system"},
    {2, "LookOutButton5", "Compartits (F8)", "x-office-address-book"},
    {2, "JvLookOutButton9", "Personals (F9)", "contact-new"},
    {3, "LookOutButton2", "Horaris", "preferences-system-time"},
    {3, "LookOutButton3", "Colors", "preferences-desktop-theme"},
    {3, "LookOutButton4", "Servidor", "network-server"},
    {3, "LookOutButton7", "Idioma", "preferences-desktop-locale"},
    {3, "JvLookOutButton10", "Copia Seguretat", "drive-harddisk"},
};

// Language key of each button, in the order of kBotons; -1 keeps the design caption.
const int kClauBoto[] = {30, 2, 4, 3, 5, 6, 8, 9, 11, 10, 15, 29, 17, 18, 19, -1, 32};
const int kClauPagina[] = {1, 7, 14, 16};
const char *kPagines[] = {"Vuzeda", "Usuaris", "Contactes", "Configuració"};

} // namespace

TFrPrincipal::TFrPrincipal(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrPrincipal"));
    setWindowTitle(QStringLiteral("Vuzeda Morvel versió 3.00"));
    setStyleSheet(QStringLiteral("QMainWindow { background: white; }"));
    EnterTabConv1 = new TEnterTabConv(this);

    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Lk = new QToolBox(central);
    Lk->setObjectName(QStringLiteral("Lk"));
    Lk->setFixedWidth(96);
    for (int p = 0; p < 4; ++p) {
        auto *page = new QWidget(Lk);
        auto *v = new QVBoxLayout(page);
        v->setContentsMargins(2, 4, 2, 4);
        v->setSpacing(6);
        Lk->addItem(page, QString::fromUtf8(kPagines[p]));
    }
    for (const BotoBarra &b : kBotons)
        m_botons << boto(Lk->widget(b.page), QString::fromLatin1(b.name), QString::fromLatin1(b.icon));
    for (const BotoBarra &b : kBotons)
        m_botons[&b - kBotons]->setText(QString::fromUtf8(b.caption));
    for (int p = 0; p < 4; ++p)
        static_cast<QVBoxLayout *>(Lk->widget(p)->layout())->addStretch(1);
    Frames = new QStackedWidget(central);
    Frames->setObjectName(QStringLiteral("Frames"));
    layout->addWidget(Lk);
    layout->addWidget(Frames, 1);
    setCentralWidget(central);
    resize(900, 640);

    setWindowState(Qt::WindowNoState);
    const QString iconPath = Dades()->DirAplicacio + QStringLiteral("Vuzeda.ico");
    QImageReader reader(iconPath);
    const QImage image = reader.read();
    if (image.isNull()) {
        // Without the icon the rest of the creation is skipped: no tray icon, texts or login.
        MissatgeError(QStringLiteral("%1: %2").arg(iconPath, reader.errorString()));
        return;
    }
    QIcon icon(iconPath);
    setWindowIcon(icon);
    Safata = new QSystemTrayIcon(icon, this);
    Safata->setToolTip(QFileInfo(QCoreApplication::applicationFilePath()).baseName().left(63));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        Safata->show();

    CarregarTextos();
    AplicarColors();
    setFitxerAjuda(Dades()->DirAplicacio + QStringLiteral("Zivera300.chm"));
    m_completa = true;
}

QToolButton *TFrPrincipal::boto(QWidget *page, const QString &name, const QString &iconName)
{
    auto *b = new QToolButton(page);
    b->setObjectName(name);
    b->setIcon(QIcon::fromTheme(iconName));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFixedWidth(88);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    page->layout()->addWidget(b);
    return b;
}

void TFrPrincipal::CarregarTextos()
{
    const QStringList t = llegirTextos(QStringLiteral("Principal"),
                                       clausNumerades(QStringLiteral("Pr"), 0, 32));
    setWindowTitle(t[0]);
    for (int p = 0; p < 4; ++p)
        Lk->setItemText(p, t[kClauPagina[p]]);
    for (int i = 0; i < m_botons.size(); ++i) {
        if (kClauBoto[i] >= 0)
            m_botons[i]->setText(t[kClauBoto[i]]);
    }
    Missatges = llegirMissatges(QStringLiteral("Principal"), 1);
}

void TFrPrincipal::AplicarColors()
{
    QStringList v;
    LlegirIni(Dades()->FitxerIni, QStringLiteral("Colors"), {QStringLiteral("ML")}, v);
    bool ok = false;
    const uint value = v.value(0).toUInt(&ok);
    const uint bgr = ok ? value : 16777215u;
    // Stored as 0x00BBGGRR.
    const QColor colour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    Lk->setStyleSheet(QStringLiteral("QToolBox, QToolBox > QWidget, QToolBox QScrollArea, "
                                     "QToolBox QScrollArea > QWidget > QWidget { background: %1; }")
                          .arg(colour.name()));
}

} // namespace vz
