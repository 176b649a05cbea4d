#include "settings/Idioma.h"

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "widgets/Finestres.h"

#include <QDir>
#include <QFile>

#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace vz {

namespace {

QToolButton *boto(QWidget *parent, const QString &name, const QString &text, const QPixmap &flag)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setIcon(flag);
    b->setIconSize(flag.size());
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    // As wide as the caption needs with this desktop's font, never narrower than designed.
    b->setMinimumSize(100, 38);
    return b;
}

// Horizontal bands of the given colours and relative heights.
QPixmap franges(const QSize &size, const QList<std::pair<QColor, int>> &bands)
{
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    int total = 0;
    for (const auto &b : bands)
        total += b.second;
    int done = 0;
    for (const auto &b : bands) {
        const int top = size.height() * done / total;
        done += b.second;
        const int bottom = size.height() * done / total;
        p.fillRect(0, top, size.width(), bottom - top, b.first);
    }
    p.setPen(QColor(120, 120, 120));
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return pixmap;
}

} // namespace

QPixmap TfrIdioma::senyera(const QSize &size)
{
    // Nine equal bands: four red between five yellow.
    const QColor groc(252, 221, 9);
    const QColor vermell(218, 18, 26);
    QList<std::pair<QColor, int>> bands;
    for (int i = 0; i < 9; ++i)
        bands.append({ i % 2 ? vermell : groc, 1 });
    return franges(size, bands);
}

QPixmap TfrIdioma::banderaEspanya(const QSize &size)
{
    const QColor vermell(170, 21, 27);
    const QColor groc(241, 191, 0);
    return franges(size, { { vermell, 1 }, { groc, 2 }, { vermell, 1 } });
}

TfrIdioma::TfrIdioma(const QString &dirAplicacio, QWidget *parent)
    : QDialog(parent)
    , m_dir(dirAplicacio)
{
    setObjectName(QStringLiteral("frIdioma"));
    setWindowTitle(llegirTextos(QStringLiteral("Idioma"), { QStringLiteral("Id0") }).value(0));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    const QSize flag(27, 18);
    SpeedButton1 = boto(
        this, QStringLiteral("SpeedButton1"), QString::fromUtf8("Català      "), senyera(flag));
    SpeedButton2 = boto(
        this, QStringLiteral("SpeedButton2"), QStringLiteral(" Castellano"), banderaEspanya(flag));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(SpeedButton1, 0, Qt::AlignHCenter);
    layout->addWidget(SpeedButton2, 0, Qt::AlignHCenter);
    // Wide enough for the whole title between the title bar's icon and buttons.
    setFixedSize(layout->sizeHint().expandedTo(
        QSize(qMax(183, fontMetrics().horizontalAdvance(windowTitle()) + 180), 131)));
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrIdioma::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrIdioma::SpeedButton2Click);
}

void TfrIdioma::SpeedButton1Click()
{
    triar(QStringLiteral("Cat"));
}

void TfrIdioma::SpeedButton2Click()
{
    triar(QStringLiteral("Cas"));
}

void TfrIdioma::triar(const QString &sufix)
{
    // Each copy replaces the active file whole or not at all; one that cannot be written is
    // named, since the language then stays as it was.
    const QString fonts = dirFitxersPrograma();
    bool fallat = false;
    for (const QString &ext : { QStringLiteral("lng1"), QStringLiteral("qch") }) {
        const QString from = fonts + QStringLiteral("Zivera300%1.%2").arg(sufix, ext);
        const QString to = m_dir + QStringLiteral("Zivera300.") + ext;
        if (QFile::exists(from) && !CopiarFitxer(from, to)) {
            MissatgeError(textIntern(TextIntern::ErrorAcces) + QDir::toNativeSeparators(to));
            fallat = true;
        }
    }
    // The open windows (the main window's side bar and views) and Qt's own texts change now,
    // unless the language stayed as it was.
    if (!fallat)
        avisarCanviIdioma();
    accept();
}

} // namespace vz
