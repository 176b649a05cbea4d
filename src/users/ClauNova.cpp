/*
 * Asks twice for a new password for the user's own account and, when both entries are equal and
 * not empty, passes it to the data layer's CanviarClauPropia; the dialog is accepted only if that
 * call does not throw. canviarClauPropia shows the dialog modally through ModalSeam and tells
 * whether it was accepted. When provisional is set, a label above the fields holds the
 * provisional-password notice.
 */
#include "users/ClauNova.h"

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "widgets/Icones.h"
#include "widgets/ModalSeam.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace vz {

namespace {

// As the login window's field.
constexpr int kLlargadaContrasenya = 64;

} // namespace

DialegClauNova::DialegClauNova(bool provisional, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("dlgClauNova"));
    // The code uses m_textos[0] to m_textos[7]: the title, the provisional notice, two field
    // labels, two button captions, the mismatch message and the empty message.
    m_textos = llegirTextos(QStringLiteral("ClauNova"), clausNumerades(QStringLiteral("Cn"), 0, 7));
    setWindowTitle(m_textos[0]);
    Label1 = new QLabel(provisional ? m_textos[1] : QString(), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setVisible(provisional);
    Label2 = new QLabel(m_textos[2], this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label3 = new QLabel(m_textos[3], this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    for (QLineEdit *e : { Edit1, Edit2 }) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(kLlargadaContrasenya);
    }
    Label2->setBuddy(Edit1);
    Label3->setBuddy(Edit2);
    Button1 = new QPushButton(iconaTema(QStringLiteral("object-select")), m_textos[4], this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(iconaTema(QStringLiteral("dialog-cancel")), m_textos[5], this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // As the default button, Enter in either field runs Button1Click.
    Button1->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Edit1);
    layout->addWidget(Label3);
    layout->addWidget(Edit2);
    auto *botons = new QHBoxLayout;
    botons->addWidget(Button1);
    botons->addWidget(Button2);
    layout->addLayout(botons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button1, &QPushButton::clicked, this, &DialegClauNova::Button1Click);
    // Cancel rejects, so canviarClauPropia returns false.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    Edit1->setFocus();
}

void DialegClauNova::Button1Click()
{
    const QString nova = Edit1->text();
    // Emptiness is checked first, so two empty fields report the empty message and not a match.
    if (nova.isEmpty()) {
        MissatgeError(m_textos[7]);
        Edit1->setFocus();
        return;
    }
    if (Edit2->text() != nova) {
        MissatgeError(m_textos[6]);
        // Only the confirmation is cleared; the first field keeps what was typed.
        Edit2->clear();
        Edit2->setFocus();
        return;
    }
    try {
        Dades()->CanviarClauPropia(nova);
    } catch (const std::exception &e) {
        // Nothing changed on the server: the dialog stays, with what was typed.
        MissatgeErrorBD(e);
        return;
    }
    // Reached only after the server has taken the new password.
    accept();
}

bool canviarClauPropia(bool provisional)
{
    DialegClauNova dialeg(provisional);
    // Button1Click is the only code here that accepts the dialog, and it does so only after
    // CanviarClauPropia returned without throwing.
    return ModalSeam::exec(dialeg) == QDialog::Accepted;
}

} // namespace vz
