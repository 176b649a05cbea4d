/*
 * Builds and drives the schedule window. Four hour boxes split the day into five periods, each
 * with a step box, and Hores1Change rebuilds the slot list in LHores from them through
 * GenerarHores. The constructor runs in a fixed order: controls, texts, the one-field hours table,
 * the boxes filled from the settings by llegirHorari, and only then the change signals and a first
 * rebuild. Each of the eleven setting boxes maps by position to a key of ajust::kHorari through
 * caixesHorari, both when read here and when stored on acceptance.
 */
#include "diary/Config.h"

#include "core/Ajustos.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/tables/LocalTable.h"
#include "widgets/Finestres.h"
#include "widgets/Icones.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace vz {

namespace {

// 15 lies past the end of both alarm lists: those boxes then show no choice.

QComboBox *llista(QWidget *parent, const QString &name, const QStringList &items)
{
    // Up to 24 items show without scrolling, so all 23 hour items fit in one drop-down.
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    box->setMaxVisibleItems(24);
    return box;
}

QString textHora(int minuts)
{
    // Minutes since midnight as zero-padded hours and minutes: 570 gives 09:30, and 1440 gives
    // 24:00 because the hours never wrap.
    return QStringLiteral("%1:%2")
        .arg(minuts / 60, 2, 10, QLatin1Char('0'))
        .arg(minuts % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TfrConfig::TfrConfig(TDades &dades, QWidget *parent)
    : QDialog(parent ? parent : finestraPrincipal())
    , m_dades(dades)
{
    setObjectName(QStringLiteral("frConfig"));
    // Replaced by the language file's first text as soon as CarregarTextos runs.
    setWindowTitle(QStringLiteral("Configuració d'horaris"));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    crearControls();
    // Must come before the first Hores1Change, because its out-of-order warning reads Missatges,
    // which is filled here.
    CarregarTextos();
    ActionToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; }"));

    // A table of one time field, hora, with one row per slot; it is written when the schedule is
    // accepted.
    csHores = std::make_unique<LocalTable>(
        QList<LocalField> { { QStringLiteral("hora"), QMetaType::QTime, 0 } });
    csHores->setFileName(m_dades.DirDades + QStringLiteral("Hores.Cds"));
    llegirHorari();

    // Connected only now: filling the boxes from the settings is not a change by the user.
    for (QComboBox *box :
        { Hores1, Hores2, Hores3, hores4, CBDif1, CBDif2, CBDif3, CBDif4, CBDif5 })
        connect(box, &QComboBox::currentIndexChanged, this, &TfrConfig::Hores1Change);
    connect(Acceptar, &QAction::triggered, this, &TfrConfig::AcceptarExecute);
    connect(Cancellar, &QAction::triggered, this, &TfrConfig::CancellarExecute);
    // Builds the first slot list from the stored boxes. When the stored hours are out of order it
    // warns and LHores stays empty.
    Hores1Change();
    // Fixed at its designed size (or what its texts need): a resizable frame gets the window
    // manager's grip strip at its foot.
    setFixedSize(size().expandedTo(sizeHint()));
}

TfrConfig::~TfrConfig() = default;

void TfrConfig::crearControls()
{
    ActionToolBar1 = new QToolBar(this);
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Acceptar = ActionToolBar1->addAction(
        style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("&Acceptar"));
    Acceptar->setObjectName(QStringLiteral("Acceptar"));
    Cancellar = ActionToolBar1->addAction(
        style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("&Cancel·lar"));
    Cancellar->setObjectName(QStringLiteral("Cancellar"));
    teclesMnemotecniques(ActionToolBar1);

    QStringList hores;
    // Items run from 01:00 to 23:00, so item index i stands for hour i + 1, as hores() reads it;
    // 00:00 and 24:00 are the fixed Edit1 and Edit2.
    for (int h = 1; h <= 23; ++h)
        hores << textHora(h * 60);
    Hores1 = llista(this, QStringLiteral("Hores1"), hores);
    Hores2 = llista(this, QStringLiteral("Hores2"), hores);
    Hores3 = llista(this, QStringLiteral("Hores3"), hores);
    hores4 = llista(this, QStringLiteral("hores4"), hores);
    // Item order matches TfrConfig::Intervals: index 0 is "Res" and index 4 is 60 minutes.
    const QStringList passos { "Res", "15 min", "30 min", "45 min", "1 hora", "1h 30 min",
        "2 hores" };
    CBDif1 = llista(this, QStringLiteral("CBDif1"), passos);
    CBDif2 = llista(this, QStringLiteral("CBDif2"), passos);
    CBDif3 = llista(this, QStringLiteral("CBDif3"), passos);
    CBDif4 = llista(this, QStringLiteral("CBDif4"), passos);
    CBDif5 = llista(this, QStringLiteral("CBDif5"), passos);
    // Index 0 stops the alarm check and index n means 5·n minutes; index 3 is "15", which
    // acceptance turns into a 900000 ms timer.
    QStringList avisos { QStringLiteral("No avisar") };
    for (int m = 5; m <= 60; m += 5)
        avisos << QString::number(m);
    CBAvis = llista(this, QStringLiteral("CBAvis"), avisos);
    // Index 0 sounds and index 1 silences, matching how llegirHorari treats the stored value.
    CBSo = llista(this, QStringLiteral("CBSo"), { QStringLiteral("Sí"), QStringLiteral("No") });

    Label1 = new QLabel(QStringLiteral("Hora"), this);
    Label2 = new QLabel(QStringLiteral("Interval de temps"), this);
    Label3 = new QLabel(QStringLiteral("Interval de temps per els avisos (min.)"), this);
    Label4 = new QLabel(QStringLiteral("Avís sonor"), this);
    Edit1 = new QLineEdit(QStringLiteral("00:00"), this);
    Edit2 = new QLineEdit(QStringLiteral("24:00"), this);
    for (QLineEdit *e : { Edit1, Edit2 }) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2->setObjectName(QStringLiteral("Edit2"));
    LHores = new QPlainTextEdit(this);
    LHores->setObjectName(QStringLiteral("LHores"));
    LHores->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LHores->setTabChangesFocus(true);
    LHores->setMinimumWidth(90);

    // Hour boxes in the first column, each step box to the right of and between its two hours.
    auto *grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label2, 0, 1);
    QWidget *column[] = { Edit1, Hores1, Hores2, Hores3, hores4, Edit2 };
    QComboBox *steps[] = { CBDif1, CBDif2, CBDif3, CBDif4, CBDif5 };
    // Hours sit at rows 1, 3, …, 11 and steps at rows 2, 4, …, 10, each spanning two rows, so
    // CBDif1 (rows 2–3) straddles Edit1 (rows 1–2) and Hores1 (rows 3–4).
    for (int i = 0; i < 6; ++i)
        grid->addWidget(column[i], 1 + 2 * i, 0, 2, 1);
    for (int i = 0; i < 5; ++i)
        grid->addWidget(steps[i], 2 + 2 * i, 1, 2, 1);

    auto *alarms = new QGridLayout;
    alarms->addWidget(Label3, 0, 0);
    alarms->addWidget(CBAvis, 0, 1);
    alarms->addWidget(Label4, 1, 0);
    alarms->addWidget(CBSo, 1, 1);

    auto *left = new QVBoxLayout;
    left->addLayout(grid);
    left->addSpacing(16);
    left->addLayout(alarms);
    left->addStretch(1);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(LHores);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ActionToolBar1);
    layout->addLayout(body, 1);
    resize(460, 400);
}

void TfrConfig::CarregarTextos()
{
    const QStringList t
        = llegirTextos(QStringLiteral("Config"), clausNumerades(QStringLiteral("Co"), 0, 20));
    setWindowTitle(t[0]);
    Label1->setText(t[1]);
    Label2->setText(t[2]);
    Edit1->setText(t[3]);
    Edit2->setText(t[4]);
    ActionToolBar1->setWindowTitle(t[5]);
    Acceptar->setText(t[8]);
    Cancellar->setText(t[9]);
    for (QComboBox *box : { CBDif1, CBDif2, CBDif3, CBDif4, CBDif5 }) {
        // Overwrites the built-in step names with Co10..Co16, one per item in Intervals order.
        for (int i = 0; i < 7; ++i)
            box->setItemText(i, t[10 + i]);
    }
    Label3->setText(t[17]);
    Label4->setText(t[18]);
    // The caption alone tells nothing about the fault; older language files lack Co20.
    Missatges = QStringList { t[20].isEmpty() ? t[0] : t[20], t[19] };
}

void TfrConfig::llegirHorari()
{
    const QList<int> v = Ajustos(m_dades.FitxerIni).llista(ajust::kHorari);
    const auto boxes = caixesHorari();
    // Box i takes stored value i, the same pairing desar uses to write the values back.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        int choice = v[qsizetype(i)];
        // The sound box shows what is in effect: only "1" silences the notices. The alarm
        // box stays without a choice when the interval in effect is not one of its items.
        if (boxes[i] == CBSo && choice != 1)
            choice = 0;
        // -1 leaves a box blank: a stored 23 in an hour box, whose last index is 22, shows
        // nothing.
        boxes[i]->setCurrentIndex(choice >= 0 && choice < boxes[i]->count() ? choice : -1);
    }
}

std::array<QComboBox *, 11> TfrConfig::caixesHorari() const
{
    // The order is that of the ajust::kHorari keys; reordering this list would read and write
    // settings into the wrong boxes.
    return { Hores1, Hores2, Hores3, hores4, CBDif1, CBDif2, CBDif3, CBDif4, CBDif5, CBAvis, CBSo };
}

std::array<int, 4> TfrConfig::hores() const
{
    // A blank box gives 0, which the order check in Hores1Change then treats as hour 0.
    return { Hores1->currentIndex() + 1, Hores2->currentIndex() + 1, Hores3->currentIndex() + 1,
        hores4->currentIndex() + 1 };
}

std::array<int, 5> TfrConfig::passos() const
{
    std::array<int, 5> k { CBDif1->currentIndex(), CBDif2->currentIndex(), CBDif3->currentIndex(),
        CBDif4->currentIndex(), CBDif5->currentIndex() };
    // A blank step box counts as index 0, "Res".
    for (int &choice : k)
        choice = std::max(choice, 0);
    return k;
}

// The start hour is included and the end hour excluded: from 9 to 11 with choice 2 (30 min) the
// list gets 09:00, 09:30, 10:00 and 10:30. With "Res", the 1380-minute step leaves only the start.
void TfrConfig::GenerarHores(int inici, int fi, int pas)
{
    if (pas < 0 || pas >= int(Intervals.size()))
        return;
    // Whole minutes, so that repeated steps never drift.
    for (int t = inici * 60; t < fi * 60; t += Intervals[pas])
        LHores->appendPlainText(textHora(t));
}

void TfrConfig::Hores1Change()
{
    const auto [h1, h2, h3, h4] = hores();
    // Warns and returns before clearing, so a rejected edit keeps the previous slots on show.
    if (!(h1 < h2 && h2 < h3 && h3 < h4)) {
        MissatgeAtencio(Missatges.value(0));
        return;
    }
    const auto [k1, k2, k3, k4, k5] = passos();
    LHores->clear();
    // Periods 1, 2 and 4 add nothing with "Res"; only periods 3 and 5 always give their start.
    if (k1 != 0)
        GenerarHores(0, h1, k1);
    if (k2 != 0)
        GenerarHores(h1, h2, k2);
    GenerarHores(h2, h3, k3); // also with "Res": the start of the break
    if (k4 != 0)
        GenerarHores(h3, h4, k4);
    GenerarHores(h4, 24, k5); // also with "Res": the end of the working day
}

void TfrConfig::CancellarExecute()
{
    // Nothing is stored here: the settings and the hours file are written only on acceptance.
    reject();
}

} // namespace vz
