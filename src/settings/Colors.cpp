/*
 * Shows the sixteen view colours as swatches under six group titles in two columns, lets a click
 * on a swatch pick a new colour, can put back the defaults, and writes all of them to the settings
 * file on Acceptar. The kMostres table ties each settings key to the label numbers of its swatch
 * and caption and to its group, and its order is the order of claus(), of the mostres and rotuls
 * lists and of m_colors. The constructor builds the controls, then loads the translated texts,
 * then reads the stored colours into the swatches. Nothing is written until Acceptar; the static
 * members give other code the key list and the defaults.
 */
#include "settings/Colors.h"

#include "core/Ajustos.h"
#include "core/ColorsVistes.h"
#include "core/Idioma.h"
#include "widgets/ModalSeam.h"

#include <QAction>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <array>

namespace vz {

namespace {

// Section of the language file the window's texts are read from.
const QString kSeccio = QStringLiteral("Colors");

// One swatch: its settings key, the numbers of its two labels and its group.
struct Mostra
{
    Clau<QColor> clau;
    int mostra; // LabelN of the swatch, and its text key CoN
    int rotul; // LabelN of the caption, and its text key CoN
    int grup; // index into kGrups
    const char *text; // caption before the language file is read
};

// In the order the keys are written (ajust::kColors).
constexpr std::array<Mostra, 16> kMostres = { {
    { ajust::ColorUS, 1, 6, 1, "Usuari seleccionat" },
    { ajust::ColorUN, 2, 7, 1, "Usuari no seleccionat" },
    { ajust::ColorHS, 3, 8, 0, "Hora seleccionada" },
    { ajust::ColorHN, 4, 9, 0, "Hora no seleccionada" },
    { ajust::ColorHD, 5, 10, 0, "Hora descans" },
    { ajust::ColorCO, 11, 12, 0, "Comentari" },
    { ajust::ColorDE, 13, 14, 0, "Descripció" },
    { ajust::ColorFS, 15, 16, 4, "Fons setmanal" },
    { ajust::ColorFC, 17, 18, 3, "Calendari fons" },
    { ajust::ColorTC, 19, 20, 3, "Calendari dies del mes" },
    { ajust::ColorAC, 21, 22, 3, "Calendari dies altre mes" },
    { ajust::ColorRC, 23, 26, 3, "Calendari titol mes" },
    { ajust::ColorMC, 25, 24, 3, "Calendari resaltat" },
    { ajust::ColorML, 31, 32, 2, "Menú lateral" },
    { ajust::ColorCS, 34, 36, 5, "Contacte seleccionat" },
    { ajust::ColorCN, 35, 37, 5, "Contacte no seleccionat" },
} };

// Checked at compile time: the swatch index is used directly as the index into the colour list
// that is read and written, so each swatch must carry the key at the same position in
// ajust::kColors, and the two lists must be the same size.
constexpr bool enOrdre()
{
    for (std::size_t i = 0; i < kMostres.size(); ++i) {
        if (kMostres[i].clau.nom != ajust::kColors[i].nom)
            return false;
    }
    return kMostres.size() == ajust::kColors.size();
}
static_assert(enOrdre(), "the swatches follow the order the colours are written in");

struct Grup
{
    const char *text;
    int clau; // CoN of its title
    int columna;
};

// Their order is the order of the grups list; within each column (0 left, 1 right) the groups
// stack in this order, so Diari, Usuaris and General go on the left.
const std::array<Grup, 6> kGrups = { {
    { "Diari", 27, 0 },
    { "Usuaris", 28, 0 },
    { "General", 33, 0 },
    { "Calendari", 29, 1 },
    { "Setmanal", 30, 1 },
    { "Contactes", 38, 1 },
} };

} // namespace

const QStringList &TfrColors::claus()
{
    // Built once, on the first call, from the keys of kMostres in their order.
    static const QStringList keys = [] {
        QStringList k;
        for (const Mostra &m : kMostres)
            k << QLatin1String(m.clau.nom);
        return k;
    }();
    return keys;
}

QColor TfrColors::perDefecte(const QString &clau)
{
    const qsizetype i = claus().indexOf(clau);
    // An unknown key gives an invalid QColor.
    return i < 0 ? QColor() : vz::perDefecte(kMostres[std::size_t(i)].clau);
}

QColor TfrColors::colorIni(quint32 bgr)
{
    return vz::colorIni(bgr);
}

quint32 TfrColors::valorIni(const QColor &colour)
{
    return vz::valorIni(colour);
}

TfrColors::TfrColors(const QString &fitxerIni, QWidget *parent)
    : QDialog(parent)
    , m_fitxerIni(fitxerIni)
{
    setObjectName(QStringLiteral("frColors"));
    setWindowTitle(QString::fromUtf8("Configuració dels colors"));
    // Fonts go in the style sheet too: beside one, a font set on the window does not reach
    // its labels.
    setStyleSheet(
        QStringLiteral("QDialog { background: white; }"
                       "QLabel, QToolButton { font-weight: bold; font-size: 10pt; }"
                       "QLabel[grup=\"true\"] { font-size: 12pt; }"
                       "QLabel[mostra=\"true\"] { border: 1px solid #808080; font-size: 8pt; }"));
    // Texts need the labels to exist, and reading the colours needs the swatches and m_colors that
    // crearControls makes.
    crearControls();
    CarregarTextos();
    llegirColors();
    connect(Defecta, &QAction::triggered, this, &TfrColors::DefectaExecute);
    connect(Acceptar, &QAction::triggered, this, &TfrColors::AcceptarExecute);
    connect(Cancellar, &QAction::triggered, this, &TfrColors::CancellarExecute);
    // Fixed at its designed size (or what its texts need): a resizable frame gets the window
    // manager's grip strip at its foot.
    setFixedSize(size().expandedTo(sizeHint()));
}

void TfrColors::crearControls()
{
    ActionToolBar1 = new QToolBar(this);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; }"));
    Defecta = ActionToolBar1->addAction(
        style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Colors per defecta"));
    Defecta->setObjectName(QStringLiteral("Defecta"));
    ActionToolBar1->addSeparator();
    Acceptar = ActionToolBar1->addAction(
        style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Acceptar"));
    Acceptar->setObjectName(QStringLiteral("Acceptar"));
    ActionToolBar1->addSeparator();
    Cancellar = ActionToolBar1->addAction(
        style()->standardIcon(QStyle::SP_DialogCancelButton), QString::fromUtf8("Cancel·lar"));
    Cancellar->setObjectName(QStringLiteral("Cancellar"));

    std::array<QGridLayout *, kGrups.size()> caixes {};
    std::array<QVBoxLayout *, 2> columnes { new QVBoxLayout, new QVBoxLayout };
    for (std::size_t g = 0; g < kGrups.size(); ++g) {
        auto *titol = new QLabel(QString::fromUtf8(kGrups[g].text), this);
        titol->setObjectName(QStringLiteral("Label%1").arg(kGrups[g].clau));
        titol->setProperty("grup", true);
        grups << titol;
        caixes[g] = new QGridLayout;
        caixes[g]->setContentsMargins(16, 0, 0, 0);
        caixes[g]->setColumnStretch(1, 1);
        // Each group's title and grid go into the column its kGrups entry names, followed by a
        // 10-pixel gap.
        QVBoxLayout *col = columnes[std::size_t(kGrups[g].columna)];
        col->addWidget(titol);
        col->addLayout(caixes[g]);
        col->addSpacing(10);
    }
    for (const Mostra &m : kMostres) {
        auto *mostra = new QLabel(QStringLiteral("----"), this);
        mostra->setObjectName(QStringLiteral("Label%1").arg(m.mostra));
        mostra->setProperty("mostra", true);
        mostra->setAlignment(Qt::AlignCenter);
        mostra->setFixedSize(23, 16);
        mostra->setCursor(Qt::PointingHandCursor);
        mostra->installEventFilter(this);
        auto *rotul = new QLabel(QString::fromUtf8(m.text), this);
        rotul->setObjectName(QStringLiteral("Label%1").arg(m.rotul));
        mostres << mostra;
        rotuls << rotul;
        QGridLayout *caixa = caixes[std::size_t(m.grup)];
        // Each swatch and caption take the next row of their group's grid, so within a group they
        // keep the order of kMostres.
        const int row = caixa->rowCount();
        caixa->addWidget(mostra, row, 0);
        caixa->addWidget(rotul, row, 1);
    }
    // One invalid colour per swatch, so pintar can assign by index before any colour is read.
    m_colors = QList<QColor>(kMostres.size());

    auto *cos = new QHBoxLayout;
    for (QVBoxLayout *col : columnes) {
        col->addStretch(1);
        cos->addLayout(col, 1);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ActionToolBar1);
    layout->addSpacing(8);
    layout->addLayout(cos, 1);
    resize(544, 443);
}

void TfrColors::CarregarTextos()
{
    // Keys Co0 to Co45; for the first swatch, its dashes get t[1] and its caption t[6], as
    // kMostres gives them.
    const QStringList t = llegirTextos(kSeccio, clausNumerades(QStringLiteral("Co"), 0, 45));
    setWindowTitle(t[0]);
    for (std::size_t i = 0; i < kMostres.size(); ++i) {
        mostres[int(i)]->setText(t[kMostres[i].mostra]);
        rotuls[int(i)]->setText(t[kMostres[i].rotul]);
    }
    for (std::size_t g = 0; g < kGrups.size(); ++g)
        grups[int(g)]->setText(t[kGrups[g].clau]);
    ActionToolBar1->setWindowTitle(t[39]);
    Defecta->setText(t[43]);
    Acceptar->setText(t[44]);
    Cancellar->setText(t[45]);
}

void TfrColors::llegirColors()
{
    // Read in the order of ajust::kColors, which is the order of the swatches, so index i of the
    // list paints swatch i.
    const QList<QColor> colors = Ajustos(m_fitxerIni).llista(ajust::kColors);
    for (int i = 0; i < colors.size(); ++i)
        pintar(i, colors[i]);
}

void TfrColors::pintar(int index, const QColor &colour)
{
    // m_colors is what Acceptar writes and color() returns, so the swatch shown and the value
    // saved stay the same.
    m_colors[index] = colour;
    QLabel *mostra = mostres[index];
    QPalette p = mostra->palette();
    p.setColor(QPalette::Window, colour);
    // The dashes stay readable on a dark colour.
    p.setColor(QPalette::WindowText, colour.lightness() < 128 ? Qt::white : Qt::black);
    mostra->setPalette(p);
    mostra->setStyleSheet(QStringLiteral("background: %1; color: %2;")
                              .arg(colour.name(), p.color(QPalette::WindowText).name()));
}

QColor TfrColors::color(const QString &clau) const
{
    const int i = int(claus().indexOf(clau));
    // The colour shown now, picked or not yet saved; an unknown key gives an invalid QColor.
    return i < 0 ? QColor() : m_colors[i];
}

bool TfrColors::eventFilter(QObject *watched, QEvent *event)
{
    // A left-button release on one of the swatches opens the chooser and is consumed; events on
    // any other object go to the base class.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (auto *mostra = qobject_cast<QLabel *>(watched); mostra && mostres.contains(mostra)) {
            Label1Click(mostra);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrColors::Label1Click(QLabel *mostra)
{
    const int index = int(mostres.indexOf(mostra));
    if (index < 0)
        return;
    // It opens on the swatch's own colour, so a small change starts from what is there.
    QColorDialog CD(m_colors[index], this);
    CD.setObjectName(QStringLiteral("CD"));
    // The desktop's own dialog would bypass the modal seam.
    CD.setOption(QColorDialog::DontUseNativeDialog);
    // A cancelled chooser, or one that gives no valid colour, leaves the swatch as it was.
    if (ModalSeam::exec(CD) != QDialog::Accepted || !CD.selectedColor().isValid())
        return;
    pintar(index, CD.selectedColor());
}

void TfrColors::DefectaExecute()
{
    // Only the swatches change; the file is written only if Acceptar follows.
    for (int i = 0; i < claus().size(); ++i)
        pintar(i, perDefecte(claus()[i]));
}

// All sixteen colours are written in one go, in the order of the keys.
void TfrColors::AcceptarExecute()
{
    // A refused write is reported as it fails; the window closes all the same.
    Ajustos(m_fitxerIni).escriure(ajust::kColors).posar(ajust::kColors, m_colors).desar();
    accept();
}

void TfrColors::CancellarExecute()
{
    // Colours picked since the window opened are dropped; the file is not touched.
    reject();
}

} // namespace vz
