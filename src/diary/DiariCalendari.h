#pragma once
// The daily view's calendar: three months side by side, weeks from Monday, ISO week numbers,
// today marked, one selected day. Clicking a day or moving with the keys selects it. Days may
// carry marks: busy days drawn bold, days with an alarm a small corner mark.

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class QPainter;
class QToolButton;

namespace vz {

class TCalendariGrup : public QWidget
{
    Q_OBJECT
public:
    struct Colors
    {
        QColor fonsInici = Qt::white; // gradient, left
        QColor fonsFinal = Qt::white; // gradient, right
        QColor capcalera = Qt::white; // row of day names
        QColor text = Qt::black; // days of the month
        QColor titol = Qt::blue; // month title bar
        QColor textTitol = Qt::white;
        QColor marca = Qt::yellow; // event marker
        QColor seleccio = Qt::black;
        QColor textSeleccio = Qt::white;
        QColor inactiu = Qt::gray; // days of the neighbouring months
        QColor capSetmana = Qt::red;
        QColor linies = QColor(192, 192, 192);
        QColor avis = QColor(208, 48, 0); // corner mark of a day with an alarm
    };

    enum Marca : int {
        MarcaAnotat = 1, // drawn bold
        MarcaAvis = 2, // a small mark in the corner
    };

    static constexpr int kMida = 180; // each month is kMida x kMida
    static constexpr int kMesos = 3;

    explicit TCalendariGrup(QWidget *parent = nullptr);

    // Twelve month names from January, seven day names from Monday.
    void setNoms(const QStringList &mesos, const QStringList &dies);
    void setColors(const Colors &colors);
    const Colors &colors() const { return m_colors; }

    // Selects the day and shows its month in the middle unless it is already on show.
    void setData(int any, int mes, int dia);
    void setDataSeleccionada(const QDate &date);
    QDate dataSeleccionada() const { return m_seleccio; }
    QDate primerMes() const { return m_primer; } // first day of the leftmost month
    void mostrarMes(const QDate &anyMes); // that month leftmost

    void esborrarEsdeveniments();
    void afegirEsdeveniment(const QDate &date);
    const QList<QDate> &esdeveniments() const { return m_esdeveniments; }

    // The marks of the days on show (Marca bits by day); the rest have none.
    void setMarques(const QHash<QDate, int> &marques);
    int marca(const QDate &date) const { return m_marques.value(date); }
    QDate darrerDia() const { return m_primer.addMonths(kMesos).addDays(-1); } // of the last month

    // Where a day of a shown month is drawn (empty when it is not on show).
    QRect rectDia(const QDate &date) const;
    QDate dataA(const QPoint &pos) const; // the day under the point, or a null date

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void daySelected(const QDate &date);
    void mesosCanviats(); // another three months on show

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QDate iniciGraella(int mes) const; // Monday on or before the 1st of shown month `mes`
    QRectF rectCella(int mes, int fila, int col) const;
    void pintarMes(QPainter &p, int mes) const;
    void pintarDestacats(QPainter &p) const;
    void triar(const QDate &date);
    void situarBotons();
    void canviarPrimer(const QDate &primer);
    void pintarAvis(QPainter &p, const QRectF &cell, const QColor &colour) const;

    QStringList m_mesos;
    QStringList m_dies;
    Colors m_colors;
    QDate m_primer;
    QDate m_seleccio;
    QList<QDate> m_esdeveniments;
    QHash<QDate, int> m_marques;
    QToolButton *m_anyA = nullptr;
    QToolButton *m_mesA = nullptr;
    QToolButton *m_mesS = nullptr;
    QToolButton *m_anyS = nullptr;
    QPixmap m_base; // the months without the selected and marked days
    QDate m_basePrimer;
    bool m_baseBruta = true;
};

} // namespace vz
