// The data module's boxes: the wait on the server, the lines whose save failed, and the notice
// while the database is being reached.

#include "core/Idioma.h"
#include "widgets/Caixes.h"
#include "widgets/Finestres.h"
#include "widgets/ModalSeam.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vz {

namespace {

// A modal wait for the server. It closes itself with Accepted once acabada reports true, or with
// Rejected when Cancel is pressed, and esperarServidor ignores which of the two happened.
class TFrEsperaServidor : public QDialog
{
public:
    explicit TFrEsperaServidor(const std::function<bool()> &acabada)
        : QDialog(finestraPrincipal(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("FrEsperaServidor"));
        // QStringList::value gives an empty string for an entry that is missing. The first text is
        // both the title and the message, and the second is the button's caption.
        const QStringList t = llegirTextos(
            QStringLiteral("Dades"), { QStringLiteral("Text17"), QStringLiteral("Text18") });
        setWindowTitle(t.value(0));
        auto *label = new QLabel(t.value(0), this);
        label->setObjectName(QStringLiteral("Label1"));
        label->setMargin(12);
        auto *cancelar = new QPushButton(t.value(1), this);
        cancelar->setObjectName(QStringLiteral("BitBtn1"));
        connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(cancelar);
        buttons->addStretch(1);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(label);
        layout->addLayout(buttons);
        cancelar->setFocus();
        // The thread cannot reach the box safely: the box looks at the thread.
        auto *mirar = new QTimer(this);
        // acabada is copied into the lambda and polled on the GUI thread. The isVisible test keeps
        // accept from being called before exec has shown the dialog or after it has closed.
        connect(mirar, &QTimer::timeout, this, [this, acabada] {
            if (acabada() && isVisible())
                accept();
        });
        // The timer is a child of the dialog, so polling every 50 ms stops when the dialog is
        // destroyed at the end of esperarServidor.
        mirar->start(50);
    }
};

// Answers of the box, as its buttons close it.
enum Resposta { kQuedarse = QDialog::Rejected, kReintentar = QDialog::Accepted, kCopiar = 2 };

// Lists the lines whose save failed and asks whether to retry, copy or stay. Each button ends the
// dialog with its own Resposta code through done.
class TFrNoDesat : public QDialog
{
public:
    explicit TFrNoDesat(const QString &llista)
        : QDialog(finestraPrincipal(),
            Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("FrNoDesat"));
        // The texts are used by index: 0 is the message, 1 to 3 are the captions of Retry, Copy
        // and Stay, and 4 is the window title.
        const QStringList t = llegirTextos(QStringLiteral("Dades"),
            { QStringLiteral("Text19"), QStringLiteral("Text20"), QStringLiteral("Text21"),
                QStringLiteral("Text22"), QStringLiteral("Text23") });
        setWindowTitle(t.value(4));
        auto *label = new QLabel(t.value(0) + QStringLiteral("\n\n") + llista, this);
        label->setObjectName(QStringLiteral("Label1"));
        label->setWordWrap(true);
        // The listed lines can be selected with the mouse but not edited.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *reintentar = new QPushButton(t.value(1), this);
        reintentar->setObjectName(QStringLiteral("BitBtn1"));
        auto *copiar = new QPushButton(t.value(2), this);
        copiar->setObjectName(QStringLiteral("BitBtn2"));
        auto *quedar = new QPushButton(t.value(3), this);
        quedar->setObjectName(QStringLiteral("BitBtn3"));
        connect(reintentar, &QPushButton::clicked, this, [this] { done(kReintentar); });
        connect(copiar, &QPushButton::clicked, this, [this] { done(kCopiar); });
        connect(quedar, &QPushButton::clicked, this, [this] { done(kQuedarse); });
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(reintentar);
        buttons->addWidget(copiar);
        buttons->addStretch(1);
        buttons->addWidget(quedar);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(label, 1);
        layout->addLayout(buttons);
        // Retry is the default, so Enter answers Retry.
        reintentar->setDefault(true);
        reintentar->setFocus();
    }
};

} // namespace

void esperarServidor(const std::function<bool()> &acabada)
{
    TFrEsperaServidor caixa(acabada);
    ModalSeam::exec(caixa);
}

UiHooks::Unsaved preguntarNoDesats(const QString &linies)
{
    TFrNoDesat caixa(linies);
    // The close button and Escape reject the dialog, which gives kQuedarse, and any other code
    // falls to the default case; both end in Stay.
    switch (ModalSeam::exec(caixa)) {
    case kReintentar:
        return UiHooks::Unsaved::Retry;
    case kCopiar:
        return UiHooks::Unsaved::Copy;
    default:
        return UiHooks::Unsaved::Stay;
    }
}

std::function<void()> mostrarAvis(const QString &text)
{
    // The label has no parent, so it is a top-level window of its own. The returned function is
    // its only handle, and calling it deletes the notice.
    auto *avis = new QLabel(text, nullptr, Qt::SplashScreen | Qt::WindowStaysOnTopHint);
    avis->setObjectName(QStringLiteral("avisConnectant"));
    avis->setMargin(24);
    avis->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid #8090a0; }"));
    avis->show();
    return [avis] { delete avis; };
}

} // namespace vz
