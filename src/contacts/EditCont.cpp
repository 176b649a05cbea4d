/*
 * Builds a dialog that enters one new contact straight into the contacts dataset. The constructor
 * appends a row and keeps its index in m_fila. Each box then writes its text into that row as the
 * user types, and the group drop-down writes the chosen group's code. Acceptar requires a name and
 * refuses characters that cannot be stored, then posts and applies the row. Every other way out
 * (Cancel·lar, Escape, the destructor) cancels the edit while the dataset is still editing that
 * row. m_acabat marks the dialog as finished, so an accepted row is never cancelled afterwards.
 */
#include "contacts/EditCont.h"

#include "contacts/ColumnesContactes.h"
#include "contacts/ModelContactes.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/tables/CachedDataset.h"
#include "widgets/EnterTabConv.h"
#include "widgets/Icones.h"
#include "widgets/LlargadaMaxima.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

namespace vz {

namespace {

// There are 14 captions in the order of Label. CarregarTextos later replaces them with the texts
// read for the language.
const char *const kEtiquetes[] = { "Nom", "Alies", "Empresa", "Càrrec", "Adreça", "CP", "Població",
    "Telèfon", "Fax", "Mòbil", "Pers", "Correu", "Web", "Grup" };

// What a box must show whole.
const char kTelefon[] = "000 000 000 00";
// The width samples use digits, because a box must show a full telephone number or postcode.
const char kCodiPostal[] = "00000";

} // namespace

TFrEditCont::TFrEditCont(
    CachedDataset &contactes, CachedDataset &grups, int usuari, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_contactes(contactes)
{
    setObjectName(QStringLiteral("FrEditCont"));
    setWindowTitle(QString::fromUtf8("Edició de contactes"));
    setAutoFillBackground(true);
    // The white palette is reused on the toolbar below, so the toolbar matches the window.
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    resize(450, 341);

    ActionToolBar1 = new QToolBar(this);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionToolBar1->setPalette(p);
    // Each action is added to the toolbar followed by a separator.
    auto accio = [this](const char *name, const QString &caption, const char *icon,
                     void (TFrEditCont::*handler)()) {
        QAction *a = accioBarra(ActionToolBar1, this, name, caption, icon, handler);
        ActionToolBar1->addSeparator();
        return a;
    };
    Acceptar = accio(
        "Acceptar", QStringLiteral("&Acceptar"), "object-select", &TFrEditCont::AcceptarExecute);
    Cancellar = accio("Cancellar", QString::fromUtf8("&Cancel·lar"), "process-stop",
        &TFrEditCont::CancellarExecute);
    teclesMnemotecniques(ActionToolBar1);

    for (int i = 0; i < 14; ++i) {
        auto *label = new QLabel(QString::fromUtf8(kEtiquetes[i]), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Label << label;
    }
    // The row must exist before any write: escriure ignores every write while m_fila is still -1.
    m_fila = m_contactes.append();
    const QString avisLlargada
        = llegirTextos(QStringLiteral("EditCont"), { QStringLiteral("Text1") }).value(0);
    auto caixa = [this, &avisLlargada](
                     const char *name, const char *field, int width, const char *mostra = nullptr) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QLatin1String(name));
        // The designed widths were drawn for a smaller font: a box with a sample is widened
        // until the sample shows whole, frame and margins included.
        if (mostra) {
            QStyleOptionFrame opcio;
            opcio.initFrom(box);
            // The designed width is only ever widened. A CP box whose sample needs 55 pixels
            // becomes 55 wide instead of 48, and one that needs 40 keeps 48.
            const QSize text(box->fontMetrics().horizontalAdvance(QLatin1String(mostra)),
                box->fontMetrics().height());
            const QMargins marges = box->textMargins() + box->contentsMargins();
            const int necessari = box->style()
                                      ->sizeFromContents(QStyle::CT_LineEdit, &opcio,
                                          text + QSize(marges.left() + marges.right() + 4, 0), box)
                                      .width();
            width = qMax(width, necessari);
        }
        box->setFixedWidth(width);
        const QString camp = QLatin1String(field);
        // A field missing from the dataset (index -1) or one with length 0 gets no length limit.
        const int index = m_contactes.fieldIndex(camp);
        if (index >= 0 && m_contactes.fieldLength(index) > 0)
            limitarLlargada(box, m_contactes.fieldLength(index), avisLlargada);
        // textEdited fires only for what the user types, not for setText. The hidden boxes filled
        // below therefore need their own escriure calls.
        connect(box, &QLineEdit::textEdited, this,
            [this, camp](const QString &text) { escriure(camp, text); });
        return box;
    };
    DBEdit1 = caixa("DBEdit1", "Nom", 145);
    DBEdit2 = caixa("DBEdit2", "Alies", 145);
    DBEdit3 = caixa("DBEdit3", "Empresa", 145);
    DBEdit4 = caixa("DBEdit4", "Carrec", 90);
    DBEdit12 = caixa("DBEdit12", "Adreca", 145);
    DBEdit5 = caixa("DBEdit5", "CP", 48, kCodiPostal);
    DBEdit13 = caixa("DBEdit13", "Poblacio", 145);
    DBEdit7 = caixa("DBEdit7", "Tel", 62, kTelefon);
    DBEdit11 = caixa("DBEdit11", "Fax", 62, kTelefon);
    DBEdit8 = caixa("DBEdit8", "Mob", 62, kTelefon);
    DBEdit14 = caixa("DBEdit14", "TelCasa", 61, kTelefon);
    DBEdit9 = caixa("DBEdit9", "Correu", 145);
    DBEdit10 = caixa("DBEdit10", "Web", 145);
    DBEdit6 = caixa("DBEdit6", "Grup", 40);
    DBEdit15 = caixa("DBEdit15", "Usuari", 40);
    // The hidden boxes still exist: they show the stored codes and are still scanned in
    // AcceptarExecute.
    DBEdit6->hide();
    DBEdit15->hide();
    dbGrup = new QComboBox(this);
    dbGrup->setObjectName(QStringLiteral("dbGrup"));
    dbGrup->setFixedWidth(145);
    dbGrup->setMaxVisibleItems(10);
    // With the groups dataset closed the drop-down stays empty. Each item carries the group's Codi
    // as its data.
    if (grups.isOpen()) {
        for (int r = 0; r < grups.rowCount(); ++r)
            dbGrup->addItem(grups.value(r, QStringLiteral("Grup")).toString(),
                grups.value(r, QStringLiteral("Codi")));
    }

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    // The label goes in column 0. Its box, and an optional second label and box, share column 1,
    // and a trailing stretch keeps them against the left edge.
    auto fila = [&](int row, int label, QWidget *box, int label2 = -1, QWidget *box2 = nullptr) {
        grid->addWidget(Label[label], row, 0);
        auto *h = new QHBoxLayout;
        h->addWidget(box);
        if (box2) {
            h->addSpacing(8);
            h->addWidget(Label[label2]);
            h->addWidget(box2);
        }
        h->addStretch(1);
        grid->addLayout(h, row, 1);
    };
    fila(0, 0, DBEdit1);
    fila(1, 1, DBEdit2);
    fila(2, 2, DBEdit3);
    fila(3, 3, DBEdit4);
    fila(4, 4, DBEdit12);
    fila(5, 5, DBEdit5);
    fila(6, 6, DBEdit13);
    fila(7, 7, DBEdit7, 8, DBEdit11);
    fila(8, 9, DBEdit8, 10, DBEdit14);
    fila(9, 11, DBEdit9);
    // The group row comes before the web row, so labels 13 and 12 are used out of array order here
    // and in the tab order.
    fila(10, 13, dbGrup);
    fila(11, 12, DBEdit10);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ActionToolBar1);
    layout->addLayout(grid);
    layout->addStretch(1);

    // The tab order follows the layout. The hidden Grup and Usuari boxes are left out.
    const QList<QWidget *> ordre { DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit12, DBEdit5, DBEdit13,
        DBEdit7, DBEdit11, DBEdit8, DBEdit14, DBEdit9, dbGrup, DBEdit10 };
    for (int i = 0; i + 1 < ordre.size(); ++i)
        setTabOrder(ordre[i], ordre[i + 1]);
    EnterTabConv1 = new TEnterTabConv(this);

    // This must run after the labels and actions exist, because it renames them. It also loads
    // Missatges, which AcceptarExecute and reject use.
    CarregarTextos();
    DBEdit15->setText(QString::number(usuari));
    // The row starts with this user and group 0. findData returns -1 when no group has code 0,
    // which leaves the drop-down blank.
    escriure(QStringLiteral("Usuari"), usuari);
    DBEdit6->setText(QStringLiteral("0"));
    escriure(QStringLiteral("Grup"), 0);
    dbGrup->setCurrentIndex(dbGrup->findData(0));
    // activated fires only on a user's choice. The code goes both to the hidden box and to the
    // Grup field.
    connect(dbGrup, &QComboBox::activated, this, [this](int index) {
        const QVariant codi = dbGrup->itemData(index);
        DBEdit6->setText(codi.toString());
        escriure(QStringLiteral("Grup"), codi);
    });
    DBEdit1->setFocus();
    // Fixed at its designed size (or what its texts need): a resizable frame gets the window
    // manager's grip strip at its foot.
    setFixedSize(size().expandedTo(sizeHint()));
}

TFrEditCont::~TFrEditCont()
{
    // The row is dropped only if the dialog never finished and the dataset is still editing this
    // very row.
    if (!m_acabat && m_contactes.isEditing() && m_contactes.editRow() == m_fila)
        m_contactes.cancel();
}

void TFrEditCont::CarregarTextos()
{
    // t[0] is the title, t[1]..t[14] are the labels in Label order, and t[15] and t[16] are the
    // two actions.
    const QStringList t
        = llegirTextos(QStringLiteral("EditCont"), clausNumerades(QStringLiteral("Ed"), 0, 16));
    setWindowTitle(t[0]);
    for (int i = 0; i < 14; ++i)
        Label[i]->setText(t[i + 1]);
    Acceptar->setText(t[15]);
    Cancellar->setText(t[16]);
    Missatges = llegirMissatges(QStringLiteral("EditCont"), 3);
}

void TFrEditCont::escriure(const QString &field, const QVariant &value)
{
    // Writes are ignored once the dataset has stopped editing, after a post or a cancel.
    if (m_fila < 0 || !m_contactes.isEditing())
        return;
    try {
        // A refused value is reported, and the dialog stays open for typing.
        m_contactes.setValue(m_fila, field, value);
    } catch (const std::exception &e) {
        MissatgeError(QString::fromUtf8(e.what()));
    }
}

void TFrEditCont::AcceptarExecute()
{
    if (DBEdit1->text().isEmpty()) {
        MissatgeError(Missatges.value(0));
        DBEdit1->setFocus();
        return;
    }
    // Every line edit is checked, the hidden ones included. The first box with a character that
    // cannot be stored takes the focus, and the dialog stays open.
    for (QLineEdit *box : findChildren<QLineEdit *>()) {
        const qsizetype at = caracterNoDesable(box->text());
        if (at >= 0) {
            avisCaracterNoDesable(box->text(), at);
            box->setFocus();
            return;
        }
    }
    try {
        if (m_contactes.isEditing())
            m_contactes.post();
        m_contactes.applyUpdates(); // a refusal is reported by the reconcile handler
    } catch (const std::exception &e) {
        MissatgeError(QString::fromUtf8(e.what()));
    }
    // m_acabat is set and QDialog::done is called directly, so the override's cancel cannot undo
    // the stored row.
    m_acabat = true;
    QDialog::done(QDialog::Accepted);
}

void TFrEditCont::CancellarExecute()
{
    // This goes through done, not reject, so Cancel·lar drops the row without asking.
    done(QDialog::Rejected);
}

void TFrEditCont::reject()
{
    // Only visible boxes count: the hidden Usuari and Grup boxes always hold text and would
    // otherwise make every close ask.
    bool escrit = false;
    for (const QLineEdit *box : findChildren<QLineEdit *>())
        escrit = escrit || (box->isVisible() && !box->text().isEmpty());
    // When something was typed and the user declines, the dialog stays open with the row intact.
    if (!m_acabat && escrit && !DemanarContinuar(Missatges.value(2)))
        return;
    // QDialog::reject ends in done(Rejected), which is the override, so the row is cancelled
    // there.
    QDialog::reject();
}

void TFrEditCont::done(int result)
{
    if (!m_acabat && m_contactes.isEditing() && m_contactes.editRow() == m_fila)
        m_contactes.cancel();
    m_acabat = true;
    QDialog::done(result);
}

} // namespace vz
