/*
 * Builds the history window for one text of the day and fills it. The constructor lays out the
 * widgets, loads the texts, then calls Carregar, which reads the versions of that text and the
 * day's changes into two trees. Each row of the Versions tree sits at the same index as its entry
 * in m_versions. bRestaurarClick relies on that match to pick what it stores back, then loads
 * everything again.
 */
#include "diary/Historial.h"

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "diary/DiariLinia.h"
#include "widgets/EnterTabConv.h"
#include "widgets/ModalSeam.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace vz {

namespace {

// Column numbers of the Versions tree; CarregarTextos gives the header labels in this same order.
enum ColVersio { VMoment, VQui, VEquip, VText, VColor, VAvis };
// Column numbers of the CanvisDia tree, matched the same way by its header labels.
enum ColDia { DMoment, DQui, DEquip, DLinia, DAbans, DDespres };

const QString kFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss");

// The alarm column shows a check mark when the alarm is set and stays empty when it is not.
QString siNo(bool avis)
{
    return avis ? QStringLiteral("\u2713") : QString();
}

} // namespace

// The dialog lives on the stack and runs modally through ModalSeam, so this returns only once the
// window is closed.
void obrirHistorial(TDades &dades, int camp, const QTime &hora, QWidget *parent)
{
    TfrmHistorial finestra(dades, camp, hora, parent);
    ModalSeam::exec(finestra);
}

// The viewed user and the day are taken once, here, so every later reload reads the same text even
// if the day book moves on.
TfrmHistorial::TfrmHistorial(TDades &dades, int camp, const QTime &hora, QWidget *parent)
    : QDialog(parent)
    , m_dades(dades)
    , m_camp(camp)
    , m_hora(hora)
    , m_usuari(dades.UsuariVist)
    , m_dia(dades.DiaActiu)
{
    setObjectName(QStringLiteral("frmHistorial"));
    setModal(true);
    resize(760, 420);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);

    auto llista = [this](const char *nom, int columnes) {
        auto *l = new QTreeWidget(this);
        l->setObjectName(QLatin1String(nom));
        l->setRootIsDecorated(false);
        l->setUniformRowHeights(true);
        l->setAllColumnsShowFocus(true);
        l->setColumnCount(columnes);
        l->header()->setStretchLastSection(true);
        return l;
    };
    Versions = llista("Versions", 6);
    CanvisDia = llista("CanvisDia", 6);
    // The texts take the room that is left.
    Versions->header()->setStretchLastSection(false);
    Versions->header()->setSectionResizeMode(VText, QHeaderView::Stretch);
    CanvisDia->header()->setStretchLastSection(false);
    CanvisDia->header()->setSectionResizeMode(DAbans, QHeaderView::Stretch);
    CanvisDia->header()->setSectionResizeMode(DDespres, QHeaderView::Stretch);
    Pestanyes = new QTabWidget(this);
    Pestanyes->setObjectName(QStringLiteral("Pestanyes"));
    Pestanyes->addTab(Versions, QString());
    Pestanyes->addTab(CanvisDia, QString());

    bRestaurar = new QPushButton(this);
    bRestaurar->setObjectName(QStringLiteral("bRestaurar"));
    bTancar = new QPushButton(this);
    bTancar->setObjectName(QStringLiteral("bTancar"));
    bTancar->setDefault(true);
    auto *botons = new QHBoxLayout;
    botons->addWidget(bRestaurar);
    botons->addStretch(1);
    botons->addWidget(bTancar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Pestanyes, 1);
    layout->addLayout(botons);

    CarregarTextos();
    connect(bRestaurar, &QPushButton::clicked, this, &TfrmHistorial::bRestaurarClick);
    connect(bTancar, &QPushButton::clicked, this, &QDialog::reject);
    // Restore needs kept history and a chosen row.
    connect(Versions, &QTreeWidget::currentItemChanged, this,
        [this] { bRestaurar->setEnabled(m_guardat && Versions->currentItem()); });
    // Only the first tab's versions can be restored, so the button hides on the day's changes tab.
    connect(Pestanyes, &QTabWidget::currentChanged, this,
        [this](int tab) { bRestaurar->setVisible(tab == 0); });
    // F1 opens the help here; Enter is the default button's.
    new TEnterTabConv(this);
    // Carregar runs after CarregarTextos because it uses m_textos and Missatges.
    Carregar();
    Versions->setFocus();
}

void TfrmHistorial::CarregarTextos()
{
    // Indices used: 0 title, 1–2 tabs, 3–11 headers, 12–13 buttons, 14–15 comment names, 16 shown
    // for an empty text.
    m_textos
        = llegirTextos(QStringLiteral("Historial"), clausNumerades(QStringLiteral("Hi"), 0, 17));
    const QStringList &t = m_textos;
    setWindowTitle(t.value(0));
    Pestanyes->setTabText(0, t.value(1));
    Pestanyes->setTabText(1, t.value(2));
    Versions->setHeaderLabels(
        { t.value(3), t.value(4), t.value(5), t.value(6), t.value(7), t.value(8) });
    CanvisDia->setHeaderLabels(
        { t.value(3), t.value(4), t.value(5), t.value(9), t.value(10), t.value(11) });
    bRestaurar->setText(t.value(12));
    bTancar->setText(t.value(13));
    // Messages: 0 history not kept, 1 no versions of this text, 2 the day on show has changed.
    Missatges = llegirMissatges(QStringLiteral("Historial"), 3);
}

QString TfrmHistorial::nomLinia(int camp, const QTime &hora) const
{
    // A line is named by its time, for example 09:30. Any other field takes text 14 if it is
    // kCampComentari1 and text 15 otherwise.
    if (camp == kCampLinia)
        return hora.toString(QStringLiteral("hh:mm"));
    return m_textos.value(camp == kCampComentari1 ? 14 : 15);
}

void TfrmHistorial::Carregar()
{
    // m_versions is cleared with the trees, so the row indices stay aligned with the list.
    Versions->clear();
    CanvisDia->clear();
    m_versions.clear();
    QList<VersioHistorial> canvis;
    try {
        m_guardat = teHistorial(m_dades);
        if (m_guardat) {
            m_versions = versionsHistorial(m_dades, m_usuari, m_dia, m_camp, m_hora);
            canvis = canvisDelDia(m_dades, m_usuari, m_dia);
        }
    } catch (const std::exception &e) {
        // On a read failure the error is shown and m_guardat is set false, so the label says
        // history is not kept and restore stays disabled.
        MissatgeErrorBD(e);
        m_guardat = false;
    }
    const QString quin = nomLinia(m_camp, m_hora) + QStringLiteral(" · ")
        + m_dia.toString(QStringLiteral("dd/MM/yyyy"));
    if (!m_guardat)
        Label1->setText(Missatges.value(0));
    else if (m_versions.isEmpty())
        Label1->setText(quin + QStringLiteral(": ") + Missatges.value(1));
    else
        Label1->setText(quin);

    for (const VersioHistorial &v : std::as_const(m_versions)) {
        auto *item = new QTreeWidgetItem(Versions);
        item->setText(VMoment, v.moment.toString(kFormat));
        item->setText(VQui, v.qui());
        item->setText(VEquip, v.equip);
        // An empty text shows text 16. The tooltip still holds the real, empty, text.
        item->setText(VText, v.nota.isEmpty() ? m_textos.value(16) : v.nota);
        item->setToolTip(VText, v.nota);
        // Only lines have a colour; for comments the colour column stays blank.
        if (v.camp == kCampLinia) {
            const QColor color = colourFromValue(v.color);
            item->setForeground(VText, color);
            item->setText(VColor, color.name());
            item->setForeground(VColor, color);
        }
        item->setText(VAvis, siNo(v.avis));
    }
    for (const VersioHistorial &v : std::as_const(canvis)) {
        auto *item = new QTreeWidgetItem(CanvisDia);
        item->setText(DMoment, v.moment.toString(kFormat));
        item->setText(DQui, v.qui());
        item->setText(DEquip, v.equip);
        item->setText(DLinia, nomLinia(v.camp, v.hora));
        item->setText(DAbans, v.notaAbans);
        item->setText(DDespres, v.nota.isEmpty() ? m_textos.value(16) : v.nota);
        item->setToolTip(DDespres, v.nota);
    }
    for (int c : { VMoment, VQui, VEquip, VColor, VAvis })
        Versions->resizeColumnToContents(c);
    for (int c : { DMoment, DQui, DEquip, DLinia })
        CanvisDia->resizeColumnToContents(c);
    // The first row is selected. When there are no versions, topLevelItem(0) is null, so nothing
    // is current and restore is disabled.
    Versions->setCurrentItem(Versions->topLevelItem(0));
    bRestaurar->setEnabled(m_guardat && Versions->currentItem());
}

void TfrmHistorial::bRestaurarClick()
{
    // The row's index in the tree is its index in m_versions, because the rows were added in list
    // order.
    const int fila = Versions->indexOfTopLevelItem(Versions->currentItem());
    if (fila < 0 || fila >= m_versions.size())
        return;
    const VersioHistorial v = m_versions.at(fila);
    // The day book may have moved on since the window opened (a change heard meanwhile).
    if (v.usuari != m_dades.UsuariVist || v.dia != m_dades.DiaActiu) {
        MissatgeError(Missatges.value(2));
        return;
    }
    // After storing, Carregar reloads both trees so the restored version appears as the newest
    // entry.
    restaurarVersio(m_dades, v);
    Carregar();
}

} // namespace vz
