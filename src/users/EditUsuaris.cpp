/*
 * Builds and runs the user edit form over the users dataset. The boxes mirror one row, and each
 * keystroke except the password's is written straight into the dataset. publicar checks and posts
 * the row before any navigation or close. Posted changes wait in the change log and FormClose
 * applies them on closing; with a GestioComptes, each post is instead applied at once through
 * aplicarComptes, together with the account's password. m_fila, m_filaNova and m_filaAbansNou
 * track the current row, the row Nou appended and the row to go back to.
 */
#include "users/EditUsuaris.h"

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/ErrorsBD.h"
#include "data/GestioComptes.h"
#include "data/PasswordHash.h"
#include "data/tables/CachedDataset.h"
#include "widgets/EnterTabConv.h"
#include "widgets/Icones.h"

#include <QAction>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>
#include <tuple>

namespace vz {

namespace {

QLineEdit *caixa(QWidget *parent, const char *name, int width)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setFixedWidth(width);
    return box;
}

QLabel *etiqueta(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// A null field shows as an empty box rather than as whatever text a null variant converts to.
QString text(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

// An out-of-range starting row falls back to the first row, or to -1 on an empty table; for
// example, fila 7 with 3 rows gives 0.
TFrEditUsuaris::TFrEditUsuaris(
    CachedDataset &usuaris, int fila, int *filaFinal, GestioComptes *comptes, QWidget *parent)
    : QDialog(parent)
    , m_usuaris(usuaris)
    , m_fila(fila >= 0 && fila < usuaris.rowCount() ? fila : (usuaris.rowCount() > 0 ? 0 : -1))
    , m_filaFinal(filaFinal)
    , m_comptes(comptes)
{
    setObjectName(QStringLiteral("FrEditUsuaris"));
    setWindowTitle(QString::fromUtf8("Edició d'usuaris"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    ActionToolBar1 = new QToolBar(this);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each action gets a separator after it, the last one included.
    auto accio = [this](const char *name, const QString &caption, const char *icon,
                     void (TFrEditUsuaris::*handler)()) {
        QAction *a = accioBarra(ActionToolBar1, this, name, caption, icon, handler);
        ActionToolBar1->addSeparator();
        return a;
    };
    Nou = accio("Nou", QStringLiteral("&Nou"), "document-new", &TFrEditUsuaris::NouExecute);
    Acceptar = accio(
        "Acceptar", QStringLiteral("&Acceptar"), "object-select", &TFrEditUsuaris::AcceptarExecute);
    Cancellar = accio("Cancellar", QString::fromUtf8("&Cancel·lar"), "process-stop",
        &TFrEditUsuaris::CancellarExecute);
    Borrar
        = accio("Borrar", QStringLiteral("&Borrar"), "edit-delete", &TFrEditUsuaris::BorrarExecute);
    Desfer
        = accio("Desfer", QStringLiteral("&Desfer"), "edit-undo", &TFrEditUsuaris::DesferExecute);
    Sortir = accio(
        "Sortir", QStringLiteral("&Sortir"), "application-exit", &TFrEditUsuaris::SortirExecute);

    Label1 = etiqueta(this, "Label1", QStringLiteral("Codi d'usuari"));
    Label2 = etiqueta(this, "Label2", QStringLiteral("Nom d'usuari"));
    Label3 = etiqueta(this, "Label3", QStringLiteral("Password"));
    Label4 = etiqueta(this, "Label4", QStringLiteral("Nivell/permisos"));
    Label5 = etiqueta(this, "Label5", QStringLiteral("Nom ordidanor o IP"));
    Label6 = etiqueta(this, "Label6", QStringLiteral("Nivell de visibilitat"));
    Label7 = etiqueta(
        this, "Label7", QStringLiteral("per permetre veure usuaris d'aquest nivell o més baix"));
    Label8 = etiqueta(this, "Label8",
        QStringLiteral("per permetre configuracions i visibilitat amb altres usuaris"));
    DBEdit1 = caixa(this, "DBEdit1", 60);
    DBEdit2 = caixa(this, "DBEdit2", 264);
    DBEdit3 = caixa(this, "DBEdit3", 134);
    DBEdit4 = caixa(this, "DBEdit4", 60);
    DBEdit5 = caixa(this, "DBEdit5", 199);
    DBEdit6 = caixa(this, "DBEdit6", 60);
    DBEdit3->setEchoMode(QLineEdit::Password);
    // Codi takes any 16-bit signed value and the levels only non-negative ones; the validators
    // still let through text such as a lone minus sign, which escriure drops.
    DBEdit1->setValidator(new QIntValidator(-32768, 32767, DBEdit1));
    DBEdit4->setValidator(new QIntValidator(0, 32767, DBEdit4));
    DBEdit6->setValidator(new QIntValidator(0, 32767, DBEdit6));
    DBEdit2->setMaxLength(20);
    DBEdit5->setMaxLength(15);
    DBEdit3->setMaxLength(64);

    auto *grid = new QGridLayout;
    const QList<QPair<QLabel *, QLineEdit *>> files { { Label1, DBEdit1 }, { Label2, DBEdit2 },
        { Label3, DBEdit3 }, { Label4, DBEdit4 }, { Label5, DBEdit5 }, { Label6, DBEdit6 } };
    for (int i = 0; i < files.size(); ++i) {
        files[i].first->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        files[i].first->setBuddy(files[i].second);
        grid->addWidget(files[i].first, i, 0);
        // The two level boxes carry their note right beside them.
        auto *fila = new QHBoxLayout;
        fila->addWidget(files[i].second);
        if (files[i].second == DBEdit4)
            fila->addWidget(Label8);
        if (files[i].second == DBEdit6)
            fila->addWidget(Label7);
        fila->addStretch(1);
        grid->addLayout(fila, i, 1);
    }
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ActionToolBar1);
    layout->addLayout(grid);
    layout->addStretch(1);
    // Its boxes have fixed widths: a resizable form would only gain the frame's grip strip.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    EnterTabConv1 = new TEnterTabConv(this);

    const QList<QPair<QLineEdit *, QString>> camps { { DBEdit1, QStringLiteral("Codi") },
        { DBEdit2, QStringLiteral("Nom") }, { DBEdit4, QStringLiteral("Nivell") },
        { DBEdit5, QStringLiteral("ip") }, { DBEdit6, QStringLiteral("altres") } };
    // Every keystroke in these boxes goes straight to the dataset; the password box is left out,
    // so its clear text never reaches the table.
    for (const auto &[box, field] : camps)
        connect(box, &QLineEdit::textEdited, this,
            [this, box = box, field = field] { escriure(box, field); });
    // Typing a new password puts the row in edit; its hash is made when the row is posted.
    connect(DBEdit3, &QLineEdit::textEdited, this, [this] {
        // Editing starts even when nothing else was typed, so publicar finds a row in edit and
        // stores the password.
        if (m_fila >= 0 && m_usuaris.editRow() != m_fila)
            m_usuaris.edit(m_fila);
    });

    CarregarTextos();
    mostrar();
}

void TFrEditUsuaris::CarregarTextos()
{
    // Entry 0 titles the window, entries 1 to 8 go to the eight labels in order, and entries 16 to
    // 21 name the six actions.
    QStringList keys = clausNumerades(QStringLiteral("Ed"), 0, 21);
    const QStringList t = llegirTextos(QStringLiteral("EditUsuaris"), keys);
    setWindowTitle(t[0]);
    const QList<QLabel *> labels { Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8 };
    for (int i = 0; i < labels.size(); ++i)
        labels[i]->setText(t[i + 1]);
    const QList<QAction *> actions { Nou, Acceptar, Cancellar, Borrar, Desfer, Sortir };
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setText(t[16 + i]);
    // Message 0 confirms a delete, message 1 refuses code 0 on closing, and message 2 names a
    // missing required field.
    Missatges = llegirMissatges(QStringLiteral("EditUsuaris"), 3);
}

void TFrEditUsuaris::mostrar()
{
    // Without a row, every box is emptied and disabled, so nothing can be typed that escriure
    // would have to drop.
    const bool hiHa = m_fila >= 0 && m_fila < m_usuaris.rowCount();
    auto valor = [&](const char *field) {
        return hiHa ? text(m_usuaris.value(m_fila, QLatin1String(field))) : QString();
    };
    DBEdit1->setText(valor("Codi"));
    DBEdit2->setText(valor("Nom"));
    // The password box always starts empty, because the stored value is never shown.
    DBEdit3->clear();
    DBEdit4->setText(valor("Nivell"));
    DBEdit5->setText(valor("ip"));
    DBEdit6->setText(valor("altres"));
    for (QLineEdit *box : { DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5, DBEdit6 })
        box->setEnabled(hiHa);
}

void TFrEditUsuaris::escriure(QLineEdit *box, const QString &field)
{
    if (m_fila < 0)
        return;
    try {
        m_usuaris.setValue(m_fila, field, box->text());
    } catch (const std::invalid_argument &) {
        // A half-typed number ("-"): the field keeps its value until the text is one.
    }
}

bool TFrEditUsuaris::publicar()
{
    // When no row is in edit there is nothing to check or post, so navigation and closing go
    // ahead.
    if (!m_usuaris.isEditing())
        return true;
    const int fila = m_usuaris.editRow();
    // The name and the computer are stored as typed or not at all.
    for (QLineEdit *box : { DBEdit2, DBEdit5 }) {
        if (!TextDesable(box->text())) {
            box->setFocus();
            return false;
        }
    }
    // With a Pass column, a row counts as new while its Pass is still null; without that column,
    // only the row Nou appended counts as new.
    const bool ambPass = m_usuaris.fieldIndex(QStringLiteral("Pass")) >= 0;
    const bool nou
        = ambPass ? m_usuaris.value(fila, QStringLiteral("Pass")).isNull() : fila == m_filaNova;
    try {
        // With accounts, a new row with a typed password gets a marker in Pass so that the
        // required-field check passes; the password itself goes to the account after the post.
        if (m_comptes) {
            // The account holds the password; the table keeps no hash of it.
            if (ambPass && nou && !DBEdit3->text().isEmpty())
                m_usuaris.setValue(fila, QStringLiteral("Pass"), QStringLiteral("!"));
        } else if (!DBEdit3->text().isEmpty()) {
            m_usuaris.setValue(fila, QStringLiteral("Pass"), hashPassword(DBEdit3->text()));
        }
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
        return false;
    }
    // Every column of the table is required; a new user must be given a password.
    QList<std::tuple<QLineEdit *, QLabel *, QString>> required { { DBEdit1, Label1,
                                                                     QStringLiteral("Codi") },
        { DBEdit2, Label2, QStringLiteral("Nom") }, { DBEdit4, Label4, QStringLiteral("Nivell") },
        { DBEdit5, Label5, QStringLiteral("ip") }, { DBEdit6, Label6, QStringLiteral("altres") } };
    // Pass goes in at index 2 so that the fields are checked in the form's top-to-bottom order.
    if (ambPass)
        required.insert(2, { DBEdit3, Label3, QStringLiteral("Pass") });
    for (const auto &[box, label, field] : required) {
        const QVariant v = m_usuaris.value(fila, field);
        // A value made only of spaces counts as missing, just like a null.
        if (v.isNull() || v.toString().trimmed().isEmpty()) {
            MissatgeError(Missatges.value(2).arg(label->text()));
            box->setFocus();
            return false;
        }
    }
    // Without a Pass column the table cannot show whether a password exists, so for a new user the
    // typed password is the only check.
    if (nou && !ambPass && DBEdit3->text().isEmpty()) {
        MissatgeError(Missatges.value(2).arg(Label3->text()));
        DBEdit3->setFocus();
        return false;
    }
    // Comparing the change count before and after the post tells whether the row itself changed or
    // only a password was typed.
    const int canvisAbans = m_usuaris.changeCount();
    try {
        m_usuaris.post();
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
        return false;
    }
    // The typed password is taken and the box is cleared once the row is posted, so a later call
    // does not use it again.
    const QString clau = DBEdit3->text();
    DBEdit3->clear();
    if (!m_comptes || clau.isEmpty())
        return aplicarComptes();
    const int codi = m_usuaris.value(fila, QStringLiteral("Codi")).toInt();
    // The row changed, so posarClau hands over the password before aplicarComptes applies the
    // logged change.
    if (m_usuaris.changeCount() > canvisAbans) {
        m_comptes->posarClau(codi, clau);
        return aplicarComptes();
    }
    // Only the password: no row goes with it.
    try {
        // A failure is reported and publicar returns false, so the form stays where it is.
        m_comptes->canviarClau(codi, clau);
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
        return false;
    }
    return true;
}

bool TFrEditUsuaris::aplicarComptes()
{
    // Without accounts, the changes wait for FormClose; with none logged, there is nothing to
    // apply.
    if (!m_comptes || m_usuaris.changeCount() == 0)
        return true;
    bool desat = false;
    try {
        desat = m_usuaris.applyUpdates(); // a refusal: the reconcile handler says why
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
    }
    // Called after the apply whether it succeeded or not.
    m_comptes->oblidarClaus();
    // On a refusal, the loop below calls DesferExecute once for each logged change until the log
    // is empty.
    if (desat)
        return true;
    // Nothing changed, on the server nor in the table: the form shows what is stored.
    while (m_usuaris.changeCount() > 0)
        DesferExecute();
    // A refused new user has been undone away, so the form returns to the row that was current
    // before Nou, if that row still exists.
    if (m_filaNova >= 0 && m_fila < 0 && m_filaAbansNou < m_usuaris.rowCount())
        m_fila = m_filaAbansNou;
    m_filaNova = -1;
    mostrar();
    return false;
}

void TFrEditUsuaris::NouExecute()
{
    // The row in edit must pass the checks first; if it is refused, the form stays on it.
    if (!publicar())
        return;
    m_filaAbansNou = m_fila;
    // The appended row becomes the current row and is remembered as the new one, so Cancel·lar and
    // reject can recognise it.
    m_fila = m_usuaris.append();
    m_filaNova = m_fila;
    mostrar();
    DBEdit1->setFocus();
}

void TFrEditUsuaris::AcceptarExecute()
{
    if (!publicar())
        return;
    done(QDialog::Accepted);
}

void TFrEditUsuaris::CancellarExecute()
{
    // A new row goes away with it, and the row current before it comes back.
    const bool nova = m_usuaris.isEditing() && m_usuaris.editRow() == m_filaNova;
    m_usuaris.cancel();
    // qMin clamps the row to the table after a cancelled append shortens it; on an empty table it
    // gives -1.
    m_fila = qMin(nova ? m_filaAbansNou : m_fila, m_usuaris.rowCount() - 1);
    mostrar();
    // done still runs FormClose, which may refuse the close.
    done(QDialog::Rejected);
}

void TFrEditUsuaris::BorrarExecute()
{
    if (m_fila < 0 || !DemanarContinuar(Missatges.value(0)))
        return;
    m_usuaris.remove(m_fila);
    // The following row takes the deleted row's place; deleting the last row moves back one, and
    // an empty table gives -1.
    m_fila = qMin(m_fila, m_usuaris.rowCount() - 1);
    mostrar();
    // With accounts the delete is applied at once; otherwise it waits in the log for FormClose.
    aplicarComptes();
}

void TFrEditUsuaris::DesferExecute()
{
    // The last signal of the undo tells which row it gave back.
    int tocada = m_fila;
    // The lambdas capture tocada by reference, so they are disconnected right after the undo,
    // while it is still in scope.
    const QList<QMetaObject::Connection> c {
        connect(&m_usuaris, &QAbstractItemModel::rowsInserted, this,
            [&tocada](const QModelIndex &, int first, int) { tocada = first; }),
        connect(&m_usuaris, &QAbstractItemModel::dataChanged, this,
            [&tocada](const QModelIndex &topLeft, const QModelIndex &) { tocada = topLeft.row(); }),
        connect(&m_usuaris, &QAbstractItemModel::rowsRemoved, this,
            [&tocada](const QModelIndex &, int first, int) { tocada = first - 1; }),
    };
    m_usuaris.undoLastChange();
    for (const auto &connection : c)
        disconnect(connection);
    const int n = m_usuaris.rowCount();
    // An undone append removes its row, so tocada becomes the row before it. Undoing the append of
    // row 5 gives 4; undoing the append of row 0 gives -1, which qBound raises to 0 when rows
    // remain.
    m_fila = n == 0 ? -1 : qBound(0, tocada, n - 1);
    mostrar();
}

void TFrEditUsuaris::SortirExecute()
{
    done(QDialog::Rejected);
}

void TFrEditUsuaris::reject()
{
    // A new user left with Esc or the close box goes away as with "Cancel·lar"; an edit of an
    // existing user is stored on closing, as before.
    if (m_usuaris.isEditing() && m_usuaris.editRow() == m_filaNova)
        CancellarExecute();
    else
        QDialog::reject();
}

void TFrEditUsuaris::done(int result)
{
    // Every way of closing, including Acceptar, Sortir, Cancel·lar and reject, passes through
    // here, so FormClose can keep the form open.
    if (!FormClose())
        return;
    QDialog::done(result);
}

bool TFrEditUsuaris::FormClose()
{
    // A code of 0 refuses the close; the row stays in place and focus returns to the code box.
    if (DBEdit1->text() == QLatin1String("0")) {
        MissatgeError(Missatges.value(1));
        DBEdit1->setFocus();
        return false;
    }
    if (!publicar())
        return false;
    try {
        // Without accounts, this is where the logged changes reach the server; a failure is
        // reported, but the form still closes.
        m_usuaris.applyUpdates(); // refusals: the reconcile handler reports, the log keeps them
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
    }
    // The caller gets the row that was current at closing, even when the apply failed.
    if (m_filaFinal)
        *m_filaFinal = m_fila;
    return true;
}

} // namespace vz
