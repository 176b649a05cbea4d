/*
 * Builds the confirmation dialog: the question label next to a question icon, with No on the left
 * and Yes on the right, wired to reject and accept. The dialog installs itself as an event filter
 * on itself and on each child that exists when the constructor ends, so a key press goes through
 * eventFilter before the focused control gets it. There, "+" and "-" close the dialog whichever
 * control has focus, and every other event is passed on unchanged.
 */
#include "widgets/Continuar.h"

#include "core/Idioma.h"
#include "core/Missatges.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vz {

TFrContinuar::TFrContinuar(QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrContinuar"));
    setWindowTitle(textIntern(TextIntern::TitolContinuar));

    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    // The icon comes from the current style, so it matches the platform's question icon, drawn at
    // 48 x 48.
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
    image->setFixedSize(48, 48);

    Label1 = new QLabel(TextPregunta, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    // The label keeps room for about three wrapped lines, even for a short question.
    Label1->setMinimumSize(169, 53);
    Label1->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));

    BitBtn1 = new QPushButton(
        style()->standardIcon(QStyle::SP_DialogNoButton), textIntern(TextIntern::BotoNo), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(
        style()->standardIcon(QStyle::SP_DialogYesButton), textIntern(TextIntern::BotoSi), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);

    auto *top = new QHBoxLayout;
    top->addWidget(Label1, 1);
    top->addWidget(image, 0, Qt::AlignTop);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    // Long questions (another user's note) need more room than the classic 230 x 105.
    setMinimumSize(230, 105);
    // adjustSize grows the dialog to fit a long question, and the minimum set above keeps it from
    // shrinking below 230 x 105.
    adjustSize();
    // No has the focus, so Space on opening also answers no.
    BitBtn1->setFocus();

    // The dialog sees every key before its controls do.
    installEventFilter(this);
    // Only the children present now are watched; a widget added later would not get the "+" and
    // "-" keys.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool TFrContinuar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The key's text is compared, not its code, so "+" and "-" count both from the keypad and
        // from the main keys, whichever layout gives the character.
        if (key->text() == QLatin1String("-")) {
            reject();
            return true;
        }
        if (key->text() == QLatin1String("+")) {
            accept();
            return true;
        }
    }
    // Any other event goes to the base filter and so reaches its control as usual.
    return QDialog::eventFilter(watched, event);
}

} // namespace vz
