#include "diary/DiariLinia.h"

#include "core/ColorsVistes.h"
#include "core/Idioma.h"
#include "data/tables/LocalTable.h"
#include "widgets/EnterTabConv.h"
#include "widgets/LlargadaMaxima.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionButton>

namespace vz {

QColor colourFromValue(qint64 value)
{
    return colorIni(quint32(value));
}

int valueFromColour(const QColor &colour)
{
    return int(valorIni(colour));
}

QString avisLlargada()
{
    return llegirTextos(QStringLiteral("Diari"), { QStringLiteral("Text2") }).value(0);
}

namespace {

// The alarm box's text is a design text: the language file has no key for it.
const QString kAvisar = QStringLiteral("Avisar");

const QColor kNoDesat(0xC0, 0, 0);

QColor noteColour(const QVariant &value)
{
    return value.isNull() ? QColor(Qt::black) : colourFromValue(value.toLongLong());
}

} // namespace

TPanellLinia::TPanellLinia(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel4"));
    DBEdit2 = new QLineEdit(this);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit2->setFrame(false);
    QFont bold = DBEdit2->font();
    bold.setBold(true);
    DBEdit2->setFont(bold);
    QPalette pal = DBEdit2->palette();
    // The line's own colour shows through the note box.
    pal.setColor(QPalette::Base, Qt::transparent);
    DBEdit2->setPalette(pal);

    DBCB1 = new QCheckBox(kAvisar, this);
    DBCB1->setObjectName(QStringLiteral("DBCB1"));
    DBCB1->setLayoutDirection(Qt::RightToLeft); // text left of the box
    DBCB1->setFont(bold);
    // Enter stores the line and goes on to the next one, from either box.
    DBEdit2->setProperty(kEnterPropi, true);
    DBCB1->setProperty(kEnterPropi, true);
    DBEdit2->installEventFilter(this);
}

bool TPanellLinia::eventFilter(QObject *watched, QEvent *event)
{
    // A note longer than the box shows its start while nobody types in it, as the other lines
    // do; the keyboard entering it goes on at its end, a click where it fell.
    if (watched == DBEdit2 && event->type() == QEvent::FocusIn
        && static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason) {
        DBEdit2->end(false);
    } else if (watched == DBEdit2 && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            DBEdit2->home(false);
    }
    return QWidget::eventFilter(watched, event);
}

void TPanellLinia::setLineHeight(int height)
{
    m_lineHeight = height;
    resizeEvent(nullptr);
}

void TPanellLinia::setNoteColour(const QColor &colour)
{
    QPalette pal = DBEdit2->palette();
    if (pal.color(QPalette::Text) == colour)
        return;
    pal.setColor(QPalette::Text, colour);
    DBEdit2->setPalette(pal);
}

void TPanellLinia::resizeEvent(QResizeEvent *)
{
    const int check = LineGeometry::kCheckWidth;
    DBEdit2->setGeometry(0, 0, qMax(0, width() - check), LineGeometry::noteHeight(m_lineHeight));
    DBCB1->setGeometry(
        width() - check, 0, check - 4, qMin(m_lineHeight, LineGeometry::kPanelHeight));
}

TPintorLinies::TPintorLinies(int notaField, int colorField, int avisField, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_nota(notaField)
    , m_color(colorField)
    , m_avis(avisField)
{ }

bool TPintorLinies::isBreak(const QTime &time) const
{
    if (!time.isValid())
        return false;
    // Compared as the long time text, as the break hours are stored.
    return m_style.horesDescans.contains(time.toString(QStringLiteral("hh:mm:ss")));
}

QColor TPintorLinies::background(const QModelIndex &index, bool current) const
{
    if (current)
        return m_style.seleccionat;
    return isBreak(index.data(Qt::EditRole).toTime()) ? m_style.descans : m_style.normal;
}

void TPintorLinies::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const bool current = view && view->currentIndex().row() == index.row();
    const QRect line = option.rect;
    const int panelHeight = qMin(line.height(), LineGeometry::kPanelHeight);
    const QRect panel(line.left(), line.top(), line.width(), panelHeight);

    painter->save();
    painter->setClipRect(line);
    painter->fillRect(line, current ? m_style.seleccio : Qt::white);
    painter->fillRect(panel, background(index, current));
    // Panel4's raised bevel.
    painter->setPen(Qt::white);
    painter->drawLine(panel.topLeft(), panel.topRight());
    painter->drawLine(panel.topLeft(), panel.bottomLeft());
    painter->setPen(QColor(160, 160, 160));
    painter->drawLine(panel.bottomLeft(), panel.bottomRight());
    painter->drawLine(panel.topRight(), panel.bottomRight());

    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(Qt::black);
    const QRect time(line.left(), line.top(), LineGeometry::kTimeWidth, panelHeight);
    if (noDesada && noDesada(index.data(Qt::EditRole).toTime())) {
        painter->fillRect(time.adjusted(1, 1, -1, -1), kNoDesat);
        painter->setPen(Qt::white);
    }
    painter->drawText(time, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());

    // The current line's editor covers its note and alarm box.
    if (!current || !view->indexWidget(index)) {
        const int noteLeft = line.left() + LineGeometry::kTimeWidth;
        const int checkLeft = line.right() + 1 - LineGeometry::kCheckWidth;
        const QModelIndex nota = index.sibling(index.row(), m_nota);
        const QRect note(noteLeft + 2, line.top(), qMax(0, checkLeft - noteLeft - 4),
            LineGeometry::noteHeight(line.height()));
        painter->setPen(noteColour(index.sibling(index.row(), m_color).data(Qt::EditRole)));
        painter->drawText(note, Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(
                nota.data(Qt::EditRole).toString(), Qt::ElideRight, note.width()));

        const bool avis = index.sibling(index.row(), m_avis).data(Qt::EditRole).toBool();
        painter->drawPixmap(checkLeft, line.top(),
            caixa(avis, QSize(LineGeometry::kCheckWidth - 4, panelHeight), bold, option.widget));
    }
    painter->restore();
}

// The alarm box as the style draws it, once per state: every line shows one.
const QPixmap &TPintorLinies::caixa(
    bool checked, const QSize &size, const QFont &font, const QWidget *widget) const
{
    QPixmap &pm = m_caixa[checked ? 1 : 0];
    const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
    if (pm.isNull() || pm.deviceIndependentSize().toSize() != size
        || pm.devicePixelRatio() != dpr) {
        pm = QPixmap(size * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setFont(font);
        QStyleOptionButton box;
        if (widget)
            box.initFrom(widget);
        box.rect = QRect(QPoint(0, 0), size);
        box.direction = Qt::RightToLeft;
        box.text = kAvisar;
        box.fontMetrics = p.fontMetrics();
        box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_CheckBox, &box, &p, widget);
    }
    return pm;
}

QSize TPintorLinies::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), m_lineHeight);
}

QWidget *TPintorLinies::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *editor = new TPanellLinia(parent);
    editor->setLineHeight(m_lineHeight);
    if (const auto *taula = qobject_cast<const LocalTable *>(index.model()))
        limitarLlargada(editor->DBEdit2, taula->fields().value(m_nota).maxLength, avisLlargada());
    return editor;
}

void TPintorLinies::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *panel = qobject_cast<TPanellLinia *>(editor);
    if (!panel)
        return;
    panel->setLineHeight(m_lineHeight);
    const QString nota = index.sibling(index.row(), m_nota).data(Qt::EditRole).toString();
    // Text the user is typing stays as typed: the table already holds it.
    if (!panel->DBEdit2->isModified() && panel->DBEdit2->text() != nota) {
        panel->DBEdit2->setText(nota);
        if (!panel->DBEdit2->hasFocus())
            panel->DBEdit2->home(false);
    }
    panel->setNoteColour(noteColour(index.sibling(index.row(), m_color).data(Qt::EditRole)));
    const bool avis = index.sibling(index.row(), m_avis).data(Qt::EditRole).toBool();
    if (panel->DBCB1->isChecked() != avis)
        panel->DBCB1->setChecked(avis);
}

void TPintorLinies::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // The editor writes to the table as the user types; nothing is left to copy.
}

void TPintorLinies::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    QRect r = option.rect;
    r.setLeft(r.left() + LineGeometry::kTimeWidth);
    // The row may still be as wide as before a scroll bar took its share of the view.
    if (QWidget *viewport = editor->parentWidget())
        r.setRight(qMin(r.right(), viewport->width() - 1));
    editor->setGeometry(r);
}

bool TPintorLinies::eventFilter(QObject *, QEvent *)
{
    // Keys and focus of the line editor are handled by the grid, not by the delegate.
    return false;
}

} // namespace vz
