#include "diary/Setmanal.h"

#include "core/Ajustos.h"
#include "core/ColorsVistes.h"

#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "diary/SetmanalText.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>

namespace vz {

namespace {

QColor colorDe(int bgr)
{
    return colorIni(quint32(bgr));
}

// The selection of a box shows only while it has the focus; otherwise the first four
// characters of all seven headings would be highlighted at once.
void pintarSeleccio(QPlainTextEdit *memo, bool visible)
{
    QPalette p = memo->palette();
    const QPalette app = QApplication::palette(memo);
    for (QPalette::ColorGroup g : { QPalette::Active, QPalette::Inactive }) {
        p.setColor(g, QPalette::Highlight,
            visible ? app.color(g, QPalette::Highlight) : p.color(g, QPalette::Base));
        p.setColor(g, QPalette::HighlightedText,
            visible ? app.color(g, QPalette::HighlightedText) : p.color(g, QPalette::Text));
    }
    memo->setPalette(p);
}

} // namespace

TfrmSetmanal::TfrmSetmanal(QWidget *parent)
    : TMarc(parent)
{
    crear();
}

TfrmSetmanal::TfrmSetmanal(TDades &dades, QWidget *parent)
    : TMarc(parent)
    , m_dades(&dades)
{
    crear();
}

void TfrmSetmanal::crear()
{
    setObjectName(QStringLiteral("frmSetmanal1"));
    // The boxes leave gaps at odd sizes; the daily view stacked below must not show through.
    setAutoFillBackground(true);
    QPalette own = palette();
    own.setColor(QPalette::Window, Qt::white);
    setPalette(own);
    for (int n = 0; n < 7; ++n) {
        auto *memo = new QPlainTextEdit(this);
        memo->setObjectName(QStringLiteral("Memo%1").arg(n + 1));
        memo->setReadOnly(true);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Read-only, yet the caret and its selection show where the day begins.
        memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        memo->installEventFilter(this);
        Memos[n] = memo;
    }
    if (TDades *d = m_dades ? m_dades : Dades())
        connect(d, &TDades::diaryChanged, this, &TfrmSetmanal::followChange);
}

TDades &TfrmSetmanal::dades() const
{
    return m_dades ? *m_dades : *Dades();
}

void TfrmSetmanal::Mostrar()
{
    AplicarColors();
    try {
        OmplirSetmana();
    } catch (const std::exception &e) {
        // A lost connection must not end the program: say why the week is empty.
        for (QPlainTextEdit *memo : Memos)
            memo->clear();
        MissatgeErrorBD(e);
    }
    show();
    raise();
}

void TfrmSetmanal::Amagar()
{
    hide();
}

void TfrmSetmanal::AplicarColors()
{
    ColorSetmana = int(valorIni(Ajustos(dades().FitxerIni).valor(ajust::ColorFS)));
    // Painted at once as well: a colour changed in the colour window shows on the next visit,
    // not only after the next resize.
    FrameResize();
}

void TfrmSetmanal::OmplirSetmana()
{
    TDades &d = dades();
    IniciSetmana = iniciDeSetmana(d.DiaActiu);
    const QStringList textos = textosSetmana(d, d.UsuariVist, IniciSetmana, Espera::AmbCaixa);
    for (int n = 0; n < 7; ++n) {
        QPlainTextEdit *memo = Memos[n];
        memo->setPlainText(textos.value(n));
        QTextCursor cursor(memo->document());
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 4);
        memo->setTextCursor(cursor);
        memo->ensureCursorVisible();
    }
}

void TfrmSetmanal::changeEvent(QEvent *event)
{
    TMarc::changeEvent(event);
    // The day names of the boxes, from the data module's new texts.
    if (event->type() == QEvent::LanguageChange && isVisible())
        followChange(dades().UsuariVist);
}

void TfrmSetmanal::followChange(int user)
{
    TDades &d = dades();
    if (!isVisible() || user != d.UsuariVist || !IniciSetmana.isValid())
        return;
    try {
        // Heard, not asked for: a server that does not answer is waited for without a box.
        const QStringList textos = textosSetmana(d, user, IniciSetmana, Espera::Silenciosa);
        for (int n = 0; n < 7; ++n) {
            QPlainTextEdit *memo = Memos[n];
            const QString text = textos.value(n);
            if (memo->toPlainText() == text)
                continue;
            const int scroll = memo->verticalScrollBar()->value();
            const int anchor = memo->textCursor().anchor();
            const int position = memo->textCursor().position();
            memo->setPlainText(text);
            QTextCursor cursor(memo->document());
            const int end = int(text.size());
            cursor.setPosition(qMin(anchor, end));
            cursor.setPosition(qMin(position, end), QTextCursor::KeepAnchor);
            memo->setTextCursor(cursor);
            memo->verticalScrollBar()->setValue(scroll);
        }
    } catch (const std::exception &) {
        // Read again at the next showing, which says what is wrong.
    }
}

void TfrmSetmanal::FrameResize()
{
    const int t = height() / 3;
    const int k = width() / 2;
    const int half = t / 2;
    const QRect rects[7] = {
        { 0, 0, k, t },
        { 0, t, k, t },
        { 0, 2 * t, k, t },
        { k, 0, k, t },
        { k, t, k, t },
        { k, 2 * t, k, half },
        { k, 3 * t - half, k, half },
    };
    const QColor color = colorDe(ColorSetmana);
    for (int n = 0; n < 7; ++n) {
        QPlainTextEdit *memo = Memos[n];
        memo->setGeometry(rects[n]);
        QPalette p = memo->palette();
        p.setColor(QPalette::Base, color);
        memo->setPalette(p);
        pintarSeleccio(memo, memo->hasFocus());
    }
}

bool TfrmSetmanal::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto *memo = qobject_cast<QPlainTextEdit *>(watched))
            pintarSeleccio(memo, event->type() == QEvent::FocusIn);
    }
    return TMarc::eventFilter(watched, event);
}

void TfrmSetmanal::resizeEvent(QResizeEvent *event)
{
    TMarc::resizeEvent(event);
    FrameResize();
}

} // namespace vz
