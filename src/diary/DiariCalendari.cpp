/*
 * Paints a fixed-size strip of consecutive months, each in a square of kMida pixels with week
 * numbers, day names and browse buttons. It lets the user pick a day by mouse or keyboard and
 * emits daySelected. m_primer is the first month shown; moving it emits mesosCanviats. Everything
 * except the highlights is drawn into a cached pixmap, m_base, which is rebuilt only when
 * m_baseBruta is set, the first month changes or the size changes. On every paint the selected day
 * and the event days are drawn over the cache. Marks from setMarques show annotated days in bold
 * and warned days with a corner triangle.
 */
#include "diary/DiariCalendari.h"

#include "core/Clock.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace vz {

namespace {

constexpr int kTitol = 20; // month title bar
constexpr int kNoms = 16; // row of day names
constexpr int kSetmana = 22; // column of week numbers
constexpr int kFiles = 6;
// Six equal rows share the height below the title and names; integer division drops any remainder
// at the bottom.
constexpr int kFila = (TCalendariGrup::kMida - kTitol - kNoms) / kFiles;

// The first day of d's month; the day number is dropped.
QDate primerDelMes(const QDate &d)
{
    return QDate(d.year(), d.month(), 1);
}

} // namespace

TCalendariGrup::TCalendariGrup(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Calendari"));
    // StrongFocus lets the arrow and page keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // The widget is opaque, so each paint must cover every pixel; the cached pixmap fills the
    // whole fixed size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont f = font();
    f.setBold(false);
    setFont(f);
    // The size is fixed at kMesos squares side by side.
    setFixedSize(sizeHint());

    // Each button moves the first shown month by its step; the selection does not change.
    auto boto = [this](const char *name, const QString &text, const QString &hint, int months) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        // NoFocus keeps a click from taking the keyboard away from the calendar.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(18, kTitol - 2);
        QFont f = b->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 2);
        b->setFont(f);
        connect(b, &QToolButton::clicked, this,
            [this, months] { mostrarMes(m_primer.addMonths(months)); });
        return b;
    };
    // Design hints of the browse buttons; the language file has no keys for them.
    m_anyA = boto("bAnyA", QStringLiteral("\u00ab"), QStringLiteral("Retrocedir Any"), -12);
    m_mesA = boto("bMesA", QStringLiteral("\u2039"), QStringLiteral("Retrocedir Mes"), -1);
    m_mesS = boto("bMesS", QStringLiteral("\u203a"), QStringLiteral("Avançar Mes"), 1);
    m_anyS = boto("bAnyS", QStringLiteral("\u00bb"), QStringLiteral("Avançar Any"), 12);
    // Placed and coloured only after all four buttons exist, because setColors touches each one.
    situarBotons();
    setColors(m_colors);

    const QDate today = currentDate();
    m_seleccio = today;
    // Starts with today's month one column in, so the month before it is shown first.
    m_primer = primerDelMes(today).addMonths(-1);
}

void TCalendariGrup::setNoms(const QStringList &mesos, const QStringList &dies)
{
    m_mesos = mesos;
    m_dies = dies;
    // Names are drawn into the cache, so it is marked for a rebuild.
    m_baseBruta = true;
    update();
}

void TCalendariGrup::setColors(const Colors &colors)
{
    m_colors = colors;
    // The browse buttons sit on the title bar and take its text colour.
    for (QToolButton *b : { m_anyA, m_mesA, m_mesS, m_anyS }) {
        QPalette pal = b->palette();
        pal.setColor(QPalette::ButtonText, colors.textTitol);
        pal.setColor(QPalette::Button, colors.titol);
        b->setPalette(pal);
    }
    // Colours are drawn into the cache too, so it must be rebuilt.
    m_baseBruta = true;
    update();
}

void TCalendariGrup::setData(int any, int mes, int dia)
{
    // An impossible day, such as the 30th of February, makes an invalid QDate and is ignored.
    setDataSeleccionada(QDate(any, mes, dia));
}

void TCalendariGrup::setDataSeleccionada(const QDate &date)
{
    if (!date.isValid())
        return;
    m_seleccio = date;
    const QDate mes = primerDelMes(date);
    // The view moves only when the month is outside the shown range; the month before the selected
    // one then becomes the first shown.
    if (mes < m_primer || mes > m_primer.addMonths(kMesos - 1))
        canviarPrimer(mes.addMonths(-1));
    update();
}

void TCalendariGrup::mostrarMes(const QDate &anyMes)
{
    if (!anyMes.isValid())
        return;
    // Moves the view only; the selection stays and may fall outside it.
    canviarPrimer(primerDelMes(anyMes));
    update();
}

void TCalendariGrup::canviarPrimer(const QDate &primer)
{
    // No signal is emitted when the first month is unchanged.
    if (primer == m_primer)
        return;
    m_primer = primer;
    emit mesosCanviats();
}

void TCalendariGrup::setMarques(const QHash<QDate, int> &marques)
{
    // Equal marks are skipped to avoid a needless rebuild of the cache.
    if (marques == m_marques)
        return;
    m_marques = marques;
    m_baseBruta = true;
    update();
}

void TCalendariGrup::esborrarEsdeveniments()
{
    // Event days are drawn per paint, not in the cache, so a repaint is enough.
    m_esdeveniments.clear();
    update();
}

void TCalendariGrup::afegirEsdeveniment(const QDate &date)
{
    m_esdeveniments.append(date);
    update();
}

QSize TCalendariGrup::sizeHint() const
{
    // Used for the fixed size as well as the hint.
    return QSize(kMesos * kMida, kMida);
}

QSize TCalendariGrup::minimumSizeHint() const
{
    return sizeHint();
}

QDate TCalendariGrup::iniciGraella(int mes) const
{
    const QDate first = m_primer.addMonths(mes);
    // Steps back to Monday: a month whose first day is a Wednesday (3) starts its grid 2 days
    // earlier. Six rows cover the at most 6 + 31 days any month needs.
    return first.addDays(1 - first.dayOfWeek());
}

QRectF TCalendariGrup::rectCella(int mes, int fila, int col) const
{
    const qreal w = qreal(kMida - kSetmana) / 7;
    // Each of the seven columns is an equal real share of the width left after the week column.
    return QRectF(mes * kMida + kSetmana + col * w, kTitol + kNoms + fila * kFila, w, kFila);
}

QRect TCalendariGrup::rectDia(const QDate &date) const
{
    for (int mes = 0; mes < kMesos; ++mes) {
        const QDate first = m_primer.addMonths(mes);
        if (date.year() != first.year() || date.month() != first.month())
            continue;
        // Example: the 10th of a month that starts on a Wednesday is n = 11, giving row 1 and
        // column 4 (Friday).
        const qint64 n = iniciGraella(mes).daysTo(date);
        return rectCella(mes, int(n / 7), int(n % 7)).toAlignedRect();
    }
    // Empty when the date's month is not shown; grey spill-over days in a neighbour's grid are
    // never highlighted.
    return {};
}

QDate TCalendariGrup::dataA(const QPoint &pos) const
{
    const int mes = pos.x() / kMida;
    const int x = pos.x() - mes * kMida - kSetmana;
    const int y = pos.y() - kTitol - kNoms;
    if (mes < 0 || mes >= kMesos || x < 0 || y < 0)
        return {};
    // The same column split as rectCella; col > 6 or a row past the sixth is rejected. A grey cell
    // still gives the neighbouring month's date.
    const int col = int(x * 7 / qreal(kMida - kSetmana));
    const int fila = y / kFila;
    if (col > 6 || fila >= kFiles)
        return {};
    return iniciGraella(mes).addDays(fila * 7 + col);
}

void TCalendariGrup::triar(const QDate &date)
{
    if (!date.isValid())
        return;
    // Selects first, so the view already holds the date when daySelected reaches its listeners.
    setDataSeleccionada(date);
    emit daySelected(date);
}

void TCalendariGrup::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        triar(dataA(event->position().toPoint()));
    QWidget::mousePressEvent(event);
}

void TCalendariGrup::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        triar(m_seleccio.addDays(-1));
        break;
    case Qt::Key_Right:
        triar(m_seleccio.addDays(1));
        break;
    case Qt::Key_Up:
        triar(m_seleccio.addDays(-7));
        break;
    case Qt::Key_Down:
        triar(m_seleccio.addDays(7));
        break;
    case Qt::Key_PageUp:
        // Ctrl makes page keys jump a year; QDate clamps month ends, so the 31st plus a month can
        // land on the 30th or the 28th.
        triar(ctrl ? m_seleccio.addYears(-1) : m_seleccio.addMonths(-1));
        break;
    case Qt::Key_PageDown:
        triar(ctrl ? m_seleccio.addYears(1) : m_seleccio.addMonths(1));
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TCalendariGrup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    situarBotons();
}

void TCalendariGrup::situarBotons()
{
    // Back buttons sit at the left of the first title and forward buttons at the right of the
    // last, 18 pixels wide with a 1-pixel gap.
    const int last = (kMesos - 1) * kMida;
    m_anyA->move(1, 1);
    m_mesA->move(20, 1);
    m_mesS->move(last + kMida - 38, 1);
    m_anyS->move(last + kMida - 19, 1);
}

void TCalendariGrup::paintEvent(QPaintEvent *)
{
    // The months change seldom; a day switch repaints only the selected and marked days.
    const qreal dpr = devicePixelRatioF();
    // Scaled by the device pixel ratio so the cached image stays sharp on high-density screens.
    if (m_baseBruta || m_basePrimer != m_primer || m_base.size() != size() * dpr) {
        m_base = QPixmap(size() * dpr);
        m_base.setDevicePixelRatio(dpr);
        QPainter bp(&m_base);
        for (int mes = 0; mes < kMesos; ++mes)
            pintarMes(bp, mes);
        m_basePrimer = m_primer;
        m_baseBruta = false;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_base);
    // Highlights go over the cache on every paint, so a selection change costs no rebuild.
    pintarDestacats(p);
}

void TCalendariGrup::changeEvent(QEvent *event)
{
    // The months are drawn with font() and palette-derived settings, so either change invalidates
    // the cache.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        m_baseBruta = true;
    QWidget::changeEvent(event);
}

void TCalendariGrup::focusInEvent(QFocusEvent *event)
{
    // Repaints so the dotted focus frame around the selected day appears or disappears.
    update();
    QWidget::focusInEvent(event);
}

void TCalendariGrup::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void TCalendariGrup::pintarMes(QPainter &p, int mes) const
{
    const int x0 = mes * kMida;
    const QDate first = m_primer.addMonths(mes);
    const QRect all(x0, 0, kMida, kMida);

    QLinearGradient gradient(all.topLeft(), all.topRight());
    gradient.setColorAt(0, m_colors.fonsInici);
    gradient.setColorAt(1, m_colors.fonsFinal);
    p.fillRect(all, gradient);

    QFont normal = font();
    QFont bold = normal;
    bold.setBold(true);

    const QRect title(x0, 0, kMida, kTitol);
    p.fillRect(title, m_colors.titol);
    p.setPen(m_colors.textTitol);
    p.setFont(bold);
    // m_mesos is zero-based; an empty name leaves only the year.
    p.drawText(title, Qt::AlignCenter,
        m_mesos.value(first.month() - 1) + QLatin1Char(' ') + QString::number(first.year()));

    const QRect names(x0, kTitol, kMida, kNoms);
    p.fillRect(names, m_colors.capcalera);
    p.setFont(normal);
    const qreal w = qreal(kMida - kSetmana) / 7;
    for (int col = 0; col < 7; ++col) {
        // Columns 5 and 6 are Saturday and Sunday, because the grid starts on Monday.
        p.setPen(col >= 5 ? m_colors.capSetmana : m_colors.text);
        p.drawText(
            QRectF(x0 + kSetmana + col * w, kTitol, w, kNoms), Qt::AlignCenter, m_dies.value(col));
    }

    // Etched lines: under the day names and right of the week numbers.
    const int top = kTitol + kNoms;
    p.setPen(m_colors.linies);
    p.drawLine(x0 + 2, top - 2, x0 + kMida - 3, top - 2);
    p.drawLine(x0 + kSetmana - 2, top, x0 + kSetmana - 2, kMida - 3);
    p.setPen(Qt::white);
    p.drawLine(x0 + 2, top - 1, x0 + kMida - 3, top - 1);
    p.drawLine(x0 + kSetmana - 1, top, x0 + kSetmana - 1, kMida - 3);

    // Months apart: a line between one month's Sunday and the next one's week numbers.
    if (mes > 0) {
        p.setPen(m_colors.linies);
        p.drawLine(x0, kTitol + 2, x0, kMida - 3);
    }

    const QDate start = iniciGraella(mes);
    for (int fila = 0; fila < kFiles; ++fila) {
        const QDate monday = start.addDays(fila * 7);
        p.setPen(m_colors.inactiu);
        // QDate::weekNumber gives the ISO 8601 week of each row's Monday.
        p.drawText(QRect(x0, top + fila * kFila, kSetmana - 3, kFila), Qt::AlignCenter,
            QString::number(monday.weekNumber()));
        for (int col = 0; col < 7; ++col) {
            const QDate day = monday.addDays(col);
            const bool inMonth = day.month() == first.month();
            const QColor pen
                = !inMonth ? m_colors.inactiu : (col >= 5 ? m_colors.capSetmana : m_colors.text);
            // Days outside the month are greyed and show no marks.
            const int marca = inMonth ? m_marques.value(day) : 0;
            const QRectF cell = rectCella(mes, fila, col);
            p.setPen(pen);
            p.setFont(marca & MarcaAnotat ? bold : normal);
            p.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
            if (marca & MarcaAvis)
                pintarAvis(p, cell, m_colors.avis);
        }
    }
}

// The selected day and the marked days, over the months' own drawing.
void TCalendariGrup::pintarDestacats(QPainter &p) const
{
    QFont bold = font();
    bold.setBold(true);
    // Event days plus the selection; each is looked up in its own month's column only.
    QList<QDate> days = m_esdeveniments;
    days.append(m_seleccio);
    for (const QDate &day : days) {
        const QRect r = rectDia(day);
        if (r.isEmpty())
            continue;
        const QRectF cell = r; // the fills below cover the plain number drawn in the months
        const bool marked = m_esdeveniments.contains(day);
        const bool selected = day == m_seleccio;
        const int col = day.dayOfWeek() - 1;
        QColor pen = col >= 5 ? m_colors.capSetmana : m_colors.text;
        // The selected fill wins over the event fill, and a selected event day gets a 2-pixel
        // frame in the marker colour instead.
        if (selected) {
            p.fillRect(cell.adjusted(1, 1, -1, -1), m_colors.seleccio);
            pen = m_colors.textSeleccio;
            if (marked) { // today selected: its marker as a frame
                p.setPen(QPen(m_colors.marca, 2));
                p.drawRect(cell.adjusted(2, 2, -2, -2));
            }
            if (hasFocus()) {
                p.setPen(QPen(m_colors.textSeleccio, 1, Qt::DotLine));
                p.drawRect(cell.adjusted(4, 4, -5, -5));
            }
        } else if (marked) {
            p.fillRect(cell.adjusted(2, 2, -2, -2), m_colors.marca);
        }
        const int marca = m_marques.value(day);
        p.setPen(pen);
        p.setFont(marked || (marca & MarcaAnotat) ? bold : font());
        p.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
        // On the dark selection the triangle takes the selection text colour so it stays visible.
        if (marca & MarcaAvis)
            pintarAvis(p, cell, selected ? m_colors.textSeleccio : m_colors.avis);
    }
}

// A small triangle in the top right corner of the day's cell.
void TCalendariGrup::pintarAvis(QPainter &p, const QRectF &cell, const QColor &colour) const
{
    constexpr qreal kCostat = 6;
    // The right-angled corner sits 2 pixels in from the cell's top right corner, with 6-pixel
    // sides running left and down.
    const QPointF corner = cell.topRight() + QPointF(-2, 2);
    const QPointF punts[] = { corner, corner - QPointF(kCostat, 0), corner + QPointF(0, kCostat) };
    // save and restore keep the no-pen and brush settings from leaking into later drawing.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(punts, 3);
    p.restore();
}

} // namespace vz
