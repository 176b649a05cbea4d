// The team's day: its page, its side-bar button and key, and the day a cell opens.
#include "app/Principal.h"

#include "core/Idioma.h"
#include "data/Dades.h"
#include "diary/DiaEquip.h"
#include "diary/DiaEquipModel.h"
#include "diary/Diari.h"
#include "diary/Setmanal.h"
#include "reports/InfDiaEquip.h"
#include "users/UsVis.h"
#include "users/Usuaris.h"
#include "widgets/Finestres.h"
#include "widgets/Icones.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace vz {

namespace {

// Object name of the side-bar button, so that textosDiaEquip can find it again with findChild when
// the texts are reloaded.
const QString kBoto = QStringLiteral("bDiaEquip");

// Another page shown over the frames: the team's day steps aside (and stops listening).
class AmagarEnMostrarAltre : public QObject
{
public:
    // The team's page is not owned here; one filter object serves every watched page and is
    // parented to the main window.
    AmagarEnMostrarAltre(TfrmDiaEquip *equip, QObject *parent)
        : QObject(parent)
        , m_equip(equip)
    { }

protected:
    // Any other page that receives a Show event hides the team's page if it is showing. The base
    // result is returned, so the event is never consumed and the other page still shows normally.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_equip->isVisible())
            m_equip->Amagar();
        return QObject::eventFilter(watched, event);
    }

private:
    TfrmDiaEquip *m_equip;
};

} // namespace

// The team's page goes into cell 0,0 of the Frames grid and stays hidden until DiaEquipExecute
// shows it.
void TFrPrincipal::crearDiaEquip()
{
    frmDiaEquip1 = new TfrmDiaEquip(*Dades(), Frames);
    static_cast<QGridLayout *>(Frames->layout())->addWidget(frmDiaEquip1, 0, 0);
    frmDiaEquip1->hide();
    // The same filter is installed on all five other pages, including the closed-session label, so
    // showing any of them puts the team's page aside.
    auto *filtre = new AmagarEnMostrarAltre(frmDiaEquip1, this);
    for (QWidget *altre : { static_cast<QWidget *>(frmDiari1), static_cast<QWidget *>(frmSetmanal1),
             static_cast<QWidget *>(frmUsuaris1), static_cast<QWidget *>(frmUsVis1),
             static_cast<QWidget *>(lbSessioTancada) })
        altre->installEventFilter(filtre);
    // A cell asks for a day: the team's page is hidden first, then obrirDia shows the day book at
    // that user, day and hour.
    connect(frmDiaEquip1, &TfrmDiaEquip::obrirDia, this,
        [this](int usuari, const QDate &dia, const QTime &hora) {
            frmDiaEquip1->Amagar();
            obrirDia(usuari, dia, hora);
        });

    // The report lists the visible columns in their order, as pairs of user code and name. It
    // lists the hours from row 1 on, because row 0's vertical header becomes the second text; for
    // example, a model of 5 rows gives 4 hours.
    connect(frmDiaEquip1, &TfrmDiaEquip::imprimir, this, [this] {
        const TfrmDiaEquip &e = *frmDiaEquip1;
        const TModelDiaEquip &m = *e.model();
        QList<QPair<int, QString>> usuaris;
        for (int codi : e.columnesVisibles())
            usuaris.append({ codi, m.usuaris().value(m.columnaDe(codi)).nom });
        QList<QTime> hores;
        for (int r = 1; r < m.rowCount(); ++r)
            hores << m.hora(r);
        const TextosDiaEquip textos { e.Textos.value(7) + QStringLiteral(" - ") + e.Label4->text(),
            m.headerData(0, Qt::Vertical).toString() };
        TInfDiaEquip *informe = nullptr;
        ObrirFinestra(informe, m.dia(), usuaris, hores, textos);
    });

    // Its button on the first page, after the weekly view's.
    QWidget *pagina = Lk->widget(0);
    auto *layout = static_cast<QVBoxLayout *>(pagina->layout());
    auto *button = new QToolButton(pagina);
    button->setObjectName(kBoto);
    button->setFixedWidth(88);
    button->setIcon(iconaTema(QStringLiteral("x-office-spreadsheet")));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(button, &QToolButton::clicked, this, &TFrPrincipal::DiaEquipExecute);
    // The button goes right after the weekly view's button. If that button is not in the layout,
    // it goes before the layout's last item; with 6 items that is index 5.
    const int setmanal = layout->indexOf(boto(QStringLiteral("JvLookOutButton2")));
    layout->insertWidget(setmanal < 0 ? layout->count() - 1 : setmanal + 1, button);

    // F11 with window context works while the main window is active, because the action is added
    // to the main window.
    DiaEquip = new QAction(QStringLiteral("DiaEquip"), this);
    DiaEquip->setObjectName(QStringLiteral("DiaEquip"));
    DiaEquip->setShortcut(QKeySequence(Qt::Key_F11));
    DiaEquip->setShortcutContext(Qt::WindowShortcut);
    connect(DiaEquip, &QAction::triggered, this, &TFrPrincipal::DiaEquipExecute);
    addAction(DiaEquip);
}

void TFrPrincipal::textosDiaEquip()
{
    // Nothing to translate before crearDiaEquip has made the action.
    if (!DiaEquip)
        return;
    const QStringList t = llegirTextos(
        QStringLiteral("DiaEquip"), { QStringLiteral("De0"), QStringLiteral("De7") });
    if (auto *button = Lk->widget(0)->findChild<QToolButton *>(kBoto)) {
        // The first text serves as both label and tooltip of the button; the second names the
        // action.
        button->setText(t[0]);
        button->setToolTip(t[0]);
    }
    DiaEquip->setText(t[1]);
}

void TFrPrincipal::DiaEquipExecute()
{
    // No user logged in: the key and button do nothing.
    if (senseUsuari())
        return;
    // What is being typed in the day book is stored before the page changes.
    frmDiari1->publicarEdicio();
    frmDiaEquip1->Mostrar();
}

} // namespace vz
