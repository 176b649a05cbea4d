/*
 * Preview window for generated reports. TInformes builds a toolbar and a scroll area holding a
 * TVistaInforme. crear runs the report through AuxReport, reads the page file it wrote and hands
 * the parsed pages to the view. The view owns the page number and zoom and announces changes
 * through paginaCanviada and zoomCanviat, which the window mirrors into its page box, label and
 * zoom box under QSignalBlocker to avoid feedback. Key presses anywhere in the window pass through
 * an application-wide event filter. NomInforme must be set before crear.
 */
#include "reports/Informes.h"

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "reports/AuxReport.h"
#include "reports/Renderers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vz {

QString NomInforme;

namespace {

constexpr double kZoomMin = 10;
constexpr double kZoomMax = 200;
// Also kept around the page in zoomPaginaSencera and zoomAmpladaPagina, so a fitted page still
// shows its grey border.
constexpr int kMarge = 12; // grey around the page, in pixels

} // namespace

TVistaInforme::TVistaInforme(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Infor"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(p);
    ajustarMida();
}

void TVistaInforme::mostrar(const PageDoc &doc)
{
    m_doc = doc;
    m_pagina = 1;
    ajustarMida();
    redibuixar();
}

double TVistaInforme::escala() const
{
    // 254 tenths of a millimetre make an inch. At 96 dpi and zoom 100 that is about 0.378 px per
    // unit, so a page 2970 wide is 1122 px, plus 24 px of margin.
    return logicalDpiX() / 254.0 * m_zoom / 100.0;
}

void TVistaInforme::ajustarMida()
{
    const double s = escala();
    // The widget takes the page's full size so that the scroll area provides the scrolling.
    resize(int(m_doc.width * s) + 2 * kMarge, int(m_doc.height * s) + 2 * kMarge);
}

void TVistaInforme::redibuixar()
{
    // Any requested page is clamped into range; an empty document stays on page 1.
    m_pagina = std::clamp(m_pagina, 1, std::max(1, pagines()));
    update();
    emit paginaCanviada();
}

// Paging stops at either end: a reader pressing on past the last page expects to stay there.
void TVistaInforme::seguent()
{
    if (m_pagina < pagines())
        ++m_pagina;
    redibuixar();
}

void TVistaInforme::anterior()
{
    if (m_pagina > 1)
        --m_pagina;
    redibuixar();
}

void TVistaInforme::setZoom(double zoom)
{
    // Clamping keeps ampliar at 200 and pulls odd values typed into the zoom box into 10..200.
    m_zoom = std::clamp(zoom, kZoomMin, kZoomMax);
    ajustarMida();
    emit zoomCanviat();
}

void TVistaInforme::ampliar()
{
    setZoom(m_zoom + 10);
}

void TVistaInforme::reduir()
{
    // From 15 this asks for 5, which the clamp raises to 10.
    if (m_zoom > kZoomMin)
        setZoom(m_zoom - 10);
}

double TVistaInforme::zoomPaginaSencera(const QSize &area) const
{
    const double base = logicalDpiX() / 254.0;
    // The smaller of the two ratios, so the whole page fits both ways.
    return std::min((area.width() - 2 * kMarge) / (m_doc.width * base),
               (area.height() - 2 * kMarge) / (m_doc.height * base))
        * 100;
}

double TVistaInforme::zoomAmpladaPagina(const QSize &area) const
{
    return (area.width() - 2 * kMarge) / (m_doc.width * logicalDpiX() / 254.0) * 100;
}

void TVistaInforme::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double s = escala();
    const QRectF page(kMarge, kMarge, m_doc.width * s, m_doc.height * s);
    painter.fillRect(page, Qt::white);
    // Out of range, including a document with no pages, a blank white sheet is shown.
    if (m_pagina < 1 || m_pagina > pagines())
        return;
    // Page operations are drawn in page coordinates and cannot spill into the grey margin.
    painter.translate(page.topLeft());
    painter.setClipRect(QRectF(0, 0, page.width(), page.height()));
    paintPage(painter, m_doc.pages[m_pagina - 1], s);
}

TInformes::TInformes(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Informes"));
    m_textos = llegirTextos(QStringLiteral("Informes"), clausNumerades(QStringLiteral("In"), 0, 6));
    setWindowTitle(m_textos[0]);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(26 + 6);
    ToolBar1->setIconSize(QSize(18, 18));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setFixedSize(58, 28);
    Label2->setStyleSheet(QStringLiteral("color: blue; font-size: 8pt"));
    ToolBar1->addWidget(Label2);
    auto boto = [this](const char *name, const char *icon, const QString &tip,
                    QStyle::StandardPixmap fallback = QStyle::SP_CustomBase) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        // Without an icon theme the style's own glyphs, or else the short text.
        QIcon glyph = QIcon::fromTheme(QLatin1String(icon));
        if (glyph.isNull() && fallback != QStyle::SP_CustomBase)
            glyph = style()->standardIcon(fallback);
        b->setIcon(glyph);
        b->setText(tip);
        b->setToolTip(tip);
        b->setFixedSize(27, 24);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        ToolBar1->addWidget(b);
        return b;
    };
    ToolButton1
        = boto("ToolButton1", "go-first", QStringLiteral("|<"), QStyle::SP_MediaSkipBackward);
    ToolButton2 = boto("ToolButton2", "go-previous", QStringLiteral("<"), QStyle::SP_ArrowLeft);
    ToolButton3 = boto("ToolButton3", "go-next", QStringLiteral(">"), QStyle::SP_ArrowRight);
    ToolButton4 = boto("ToolButton4", "go-last", QStringLiteral(">|"), QStyle::SP_MediaSkipForward);
    ToolBar1->addSeparator();
    Label1 = new QLabel(m_textos[1], this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: blue"));
    ToolBar1->addWidget(Label1);
    EdPag = new QLineEdit(QStringLiteral("1"), this);
    EdPag->setObjectName(QStringLiteral("EdPag"));
    EdPag->setMaxLength(4);
    EdPag->setFixedWidth(44);
    ToolBar1->addWidget(EdPag);
    ToolBar1->addSeparator();
    ToolButton6 = boto("ToolButton6", "zoom-out", QStringLiteral("−"));
    ToolButton7 = boto("ToolButton7", "zoom-in", QStringLiteral("+"));
    ToolBar1->addSeparator();
    ToolButton8
        = boto("ToolButton8", "zoom-fit-best", QStringLiteral("[ ]"), QStyle::SP_TitleBarMaxButton);
    ToolButton9 = boto("ToolButton9", "zoom-original", QStringLiteral("↔"));
    CbZoom = new QComboBox(this);
    CbZoom->setObjectName(QStringLiteral("CbZoom"));
    CbZoom->setEditable(true);
    CbZoom->setInsertPolicy(QComboBox::NoInsert);
    CbZoom->setFixedWidth(60);
    CbZoom->addItems({ QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("100"),
        QStringLiteral("150"), QStringLiteral("200") });
    CbZoom->setCurrentIndex(2);
    ToolBar1->addWidget(CbZoom);
    ToolBar1->addSeparator();
    ToolButton10 = boto("ToolButton10", "document-save", m_textos[4], QStyle::SP_DialogSaveButton);
    ToolBar1->addSeparator();
    ToolButton19
        = boto("ToolButton19", "document-print", m_textos[5], QStyle::SP_FileDialogDetailedView);
    ToolBar1->addSeparator();
    ToolButton15 = boto("ToolButton15", "window-close", m_textos[6], QStyle::SP_DialogCloseButton);

    Pagina = new QScrollArea(this);
    Pagina->setObjectName(QStringLiteral("Pagina"));
    Pagina->setAlignment(Qt::AlignHCenter);
    Pagina->setBackgroundRole(QPalette::Dark);
    // setWidget reparents the view to the scroll area, which then owns it.
    Infor = new TVistaInforme;
    Pagina->setWidget(Infor);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(Pagina, 1);

    connect(ToolButton1, &QToolButton::clicked, this, &TInformes::ToolButton1Click);
    connect(ToolButton2, &QToolButton::clicked, Infor, &TVistaInforme::anterior);
    connect(ToolButton3, &QToolButton::clicked, Infor, &TVistaInforme::seguent);
    connect(ToolButton4, &QToolButton::clicked, this, &TInformes::ToolButton4Click);
    connect(EdPag, &QLineEdit::textChanged, this, &TInformes::EdPagChange);
    connect(ToolButton6, &QToolButton::clicked, Infor, &TVistaInforme::reduir);
    connect(ToolButton7, &QToolButton::clicked, Infor, &TVistaInforme::ampliar);
    connect(ToolButton8, &QToolButton::clicked, this,
        [this] { Infor->setZoom(Infor->zoomPaginaSencera(Pagina->viewport()->size())); });
    connect(ToolButton9, &QToolButton::clicked, this,
        [this] { Infor->setZoom(Infor->zoomAmpladaPagina(Pagina->viewport()->size())); });
    connect(CbZoom, &QComboBox::currentTextChanged, this, &TInformes::CbZoomChange);
    connect(ToolButton10, &QToolButton::clicked, this, [this] {
        if (AuxReport())
            AuxReport()->GuardarInforme(Informe, FitxerInforme, Infor->pagines());
    });
    connect(ToolButton19, &QToolButton::clicked, this, [this] {
        if (AuxReport())
            AuxReport()->ImprimirInforme(Informe, FitxerInforme, Infor->pagines());
    });
    connect(ToolButton15, &QToolButton::clicked, this, &TInformes::close);
    connect(Infor, &TVistaInforme::paginaCanviada, this, &TInformes::InforPageChange);
    connect(Infor, &TVistaInforme::zoomCanviat, this, &TInformes::InforZoomChange);
    // Keyboard preview: the window sees every key before its controls.
    qApp->installEventFilter(this);
    resize(1000, 760);
    setWindowState(Qt::WindowMaximized);
}

TInformes::~TInformes()
{
    qApp->removeEventFilter(this);
}

void TInformes::crear()
{
    // Closing is refused until the window has been shown.
    PotTancar = false;
    Informe = NomInforme;
    FitxerInforme.clear();
    if (TAuxReport *aux = AuxReport()) {
        const QString abans = aux->FitxerEscrit;
        // Only a file name that changed during this run is accepted, so a page file left by an
        // earlier report is never shown for this one.
        aux->ExecutarInforme(Informe, 1, 9999);
        if (aux->FitxerEscrit != abans)
            FitxerInforme = aux->FitxerEscrit;
    }
    try {
        QFile file(FitxerInforme);
        // A missing file takes the same error path as a page file that fails to parse.
        if (FitxerInforme.isEmpty() || !file.open(QIODevice::ReadOnly))
            throw PageFileError("no page file");
        FluxPagines = file.readAll();
        Infor->mostrar(readPages(FluxPagines));
    } catch (const std::exception &) {
        FluxPagines.clear();
        MissatgeError(QStringLiteral("Error generant l'informe"));
    }
    // When the text changes, CbZoomChange passes it on to the view.
    CbZoom->setEditText(QStringLiteral("100"));
}

void TInformes::ToolButton1Click()
{
    Infor->setPaginaActual(1);
    Infor->redibuixar();
}

void TInformes::ToolButton4Click()
{
    Infor->setPaginaActual(Infor->pagines());
    Infor->redibuixar();
}

void TInformes::EdPagChange()
{
    bool ok = false;
    const int pagina = EdPag->text().toInt(&ok);
    // Text that is not a number gives page 1; numbers out of range are clamped by redibuixar.
    Infor->setPaginaActual(ok ? pagina : 1);
    Infor->redibuixar();
}

void TInformes::CbZoomChange()
{
    bool ok = false;
    const int zoom = CbZoom->currentText().toInt(&ok);
    // Text that is not a number resets the zoom to 100.
    Infor->setZoom(ok ? zoom : 100);
}

void TInformes::InforPageChange()
{
    const QString pagina = QString::number(Infor->paginaActual());
    // The blocker stops setText from re-entering EdPagChange. An empty box is left alone so that
    // the user can clear it and type a page.
    if (EdPag->text() != pagina && !EdPag->text().isEmpty()) {
        const QSignalBlocker block(EdPag);
        EdPag->setText(pagina);
    }
    Label2->setText(m_textos[2] + QStringLiteral(" \n")
        + m_textos[3].arg(Infor->paginaActual()).arg(Infor->pagines()));
}

void TInformes::InforZoomChange()
{
    const QString text = QString::number(int(Infor->zoom()));
    if (CbZoom->currentText() != text) {
        const QSignalBlocker block(CbZoom);
        CbZoom->setEditText(text);
    }
    // Repaints at the new scale.
    Infor->redibuixar();
}

bool TInformes::teclaFinestra(QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_PageUp:
        Infor->anterior();
        break;
    case Qt::Key_PageDown:
        Infor->seguent();
        break;
    case Qt::Key_Up:
        Pagina->verticalScrollBar()->setValue(Pagina->verticalScrollBar()->value() - 100);
        break;
    case Qt::Key_Down:
        Pagina->verticalScrollBar()->setValue(Pagina->verticalScrollBar()->value() + 100);
        break;
    default:
        break;
    }
    // Typed characters still reach the page and zoom boxes; no other key does.
    const QString text = key->text();
    // Only printable characters and backspace without Ctrl or Alt count as typed; everything else
    // is consumed here, so arrows and page keys never reach the controls.
    const bool typed = !text.isEmpty() && (text[0].isPrint() || text[0] == u'\b')
        && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        && key->key() != Qt::Key_Escape;
    return !typed;
}

bool TInformes::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Only widgets in this window; keys for other windows pass through untouched.
        if (w && w->window() == this)
            return teclaFinestra(static_cast<QKeyEvent *>(event));
    }
    return QDialog::eventFilter(watched, event);
}

void TInformes::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    PotTancar = true;
}

void TInformes::closeEvent(QCloseEvent *event)
{
    // Covers closes requested while crear is still running from the constructor.
    if (!PotTancar) {
        event->ignore();
        return;
    }
    FluxPagines.clear();
    QDialog::closeEvent(event);
}

void TInformes::reject()
{
    // Escape and the dialog's own cancel likewise do nothing before the window is shown.
    if (PotTancar) {
        FluxPagines.clear();
        QDialog::reject();
    }
}

} // namespace vz
