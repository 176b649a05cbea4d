#include "diary/AvisosPerduts.h"

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "widgets/EnterTabConv.h"
#include "widgets/ModalSeam.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace vz {

namespace {

enum Columna { Fet, Dia, Hora, Nota };

// The alarm check stays off while the list is open: a time-slot notice over it would answer
// the same line twice.
RespostaAvisos mostrar(TDades &dades, int usuari, const QList<AvisPendent> &avisos)
{
    const bool actiu = dades.Timer1.isActive();
    dades.Timer1.stop();
    TfrmAvisosPerduts finestra(dades, usuari, avisos);
    ModalSeam::exec(finestra);
    if (actiu)
        dades.Timer1.start();
    return { finestra.diaTriat(), finestra.canvis() };
}

} // namespace

RespostaAvisos avisosEnEntrar(TDades &dades, int usuari, const QDateTime &ara)
{
    // Every line still flagged for a past time, whenever it was flagged: one flagged on another
    // desktop for a time before the last login has never been shown, and a kept one is due
    // until answered.
    const QDateTime des = iniciAvisosPendents({}, ara);
    QList<AvisPendent> avisos;
    try {
        avisos = avisosPendents(dades, usuari, des, ara);
    } catch (const std::exception &) {
        // The day book's own load has already said what is wrong with the database; a second
        // box at every login would add nothing.
        return {};
    }
    RespostaAvisos resposta;
    if (!avisos.isEmpty())
        resposta = mostrar(dades, usuari, avisos);
    registrarSessio(dades, usuari, ara);
    return resposta;
}

RespostaAvisos avisosPendentsUsuari(TDades &dades, int usuari, const QDateTime &ara)
{
    QList<AvisPendent> avisos;
    try {
        avisos = avisosPendents(dades, usuari, iniciAvisosPendents({}, ara), ara);
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
        return {};
    }
    if (avisos.isEmpty()) {
        MissatgeAtencio(llegirMissatges(QStringLiteral("AvisosPerduts"), 1).value(0));
        return {};
    }
    return mostrar(dades, usuari, avisos);
}

TfrmAvisosPerduts::TfrmAvisosPerduts(TDades &dades, int usuari, const QList<AvisPendent> &avisos)
    : QDialog(nullptr,
        Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
    , m_dades(dades)
    , m_usuari(usuari)
    , m_avisos(avisos)
{
    setObjectName(QStringLiteral("frmAvisosPerduts"));
    setModal(true);
    resize(600, 380);

    QFont bold = font();
    bold.setBold(true);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(bold);
    Label1->setWordWrap(true);

    Llista = new QTreeWidget(this);
    Llista->setObjectName(QStringLiteral("Llista"));
    Llista->setRootIsDecorated(false);
    Llista->setUniformRowHeights(true);
    Llista->setAllColumnsShowFocus(true);
    Llista->setColumnCount(4);
    for (const AvisPendent &a : m_avisos) {
        auto *item = new QTreeWidgetItem(Llista);
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        item->setCheckState(Fet, Qt::Unchecked);
        // Qt counts Monday as 1; the names start with Sunday at 1.
        item->setText(Dia,
            m_dades.NomsDies.value(a.dia.dayOfWeek() % 7 + 1) + QLatin1Char(' ')
                + a.dia.toString(QStringLiteral("dd/MM/yyyy")));
        item->setText(Hora, a.hora.toString(QStringLiteral("hh:mm")));
        item->setText(Nota, a.nota);
        item->setToolTip(Nota, a.nota);
    }
    Llista->setCurrentItem(Llista->topLevelItem(0));
    Llista->header()->setStretchLastSection(true);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);

    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setDefault(true);
    BitBtn3 = new QPushButton(this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));

    auto *botons = new QHBoxLayout;
    botons->addWidget(BitBtn1);
    botons->addStretch(1);
    botons->addWidget(BitBtn2);
    botons->addWidget(BitBtn3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Llista, 1);
    layout->addWidget(Label2);
    layout->addLayout(botons);

    CarregarTextos();
    for (int c : { Fet, Dia, Hora })
        Llista->resizeColumnToContents(c);

    connect(BitBtn1, &QPushButton::clicked, this, &TfrmAvisosPerduts::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmAvisosPerduts::AcceptarExecute);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    connect(Llista, &QTreeWidget::itemDoubleClicked, this, &TfrmAvisosPerduts::LlistaDblClick);
    // F1 opens the help here; Enter in the list is the default button's.
    new TEnterTabConv(this);
    Llista->setProperty(kEnterPropi, true);
    Llista->installEventFilter(this);
    Llista->setFocus();
}

bool TfrmAvisosPerduts::eventFilter(QObject *watched, QEvent *event)
{
    // The space bar marks or unmarks the current line, so the list works without a mouse.
    if (watched == Llista && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        QTreeWidgetItem *item = Llista->currentItem();
        if (item && (item->flags() & Qt::ItemIsUserCheckable))
            item->setCheckState(
                Fet, item->checkState(Fet) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAvisosPerduts::CarregarTextos()
{
    const QStringList t
        = llegirTextos(QStringLiteral("AvisosPerduts"), clausNumerades(QStringLiteral("Ap"), 0, 9));
    setWindowTitle(t.value(0));
    Label1->setText(t.value(1));
    Llista->setHeaderLabels(t.mid(2, 4));
    Label2->setText(t.value(6));
    BitBtn1->setText(t.value(7));
    BitBtn2->setText(t.value(8));
    BitBtn3->setText(t.value(9));
    Missatges = llegirMissatges(QStringLiteral("AvisosPerduts"), 1);
}

void TfrmAvisosPerduts::BitBtn1Click()
{
    for (int i = 0; i < Llista->topLevelItemCount(); ++i)
        Llista->topLevelItem(i)->setCheckState(Fet, Qt::Checked);
}

bool TfrmAvisosPerduts::desarMarques()
{
    if (m_desat)
        return true;
    for (int i = 0; i < Llista->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = Llista->topLevelItem(i);
        if (item->checkState(Fet) != Qt::Checked)
            continue;
        const AvisPendent &a = m_avisos.at(i);
        try {
            // Only while still set: a line answered on another desktop meanwhile keeps
            // whatever that desktop stored.
            if (marcarAvisFet(m_dades, m_usuari, a.dia, a.hora))
                m_canvis = true;
            else
                ++m_jaAtesos;
        } catch (const std::exception &e) {
            MissatgeErrorBD(e);
            return false;
        }
        // Stored: a second pass (a double-click after a refusal) must not count it again.
        item->setCheckState(Fet, Qt::Unchecked);
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        item->setData(Fet, Qt::CheckStateRole, QVariant());
        item->setText(Fet, QStringLiteral("\u2713"));
    }
    m_desat = true;
    return true;
}

void TfrmAvisosPerduts::AcceptarExecute()
{
    if (desarMarques())
        accept();
}

void TfrmAvisosPerduts::LlistaDblClick(QTreeWidgetItem *item)
{
    const int fila = Llista->indexOfTopLevelItem(item);
    if (fila < 0 || !desarMarques())
        return;
    m_diaTriat = m_avisos.at(fila).dia;
    accept();
}

} // namespace vz
