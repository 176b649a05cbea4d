#pragma once

#include <functional>
// One line of the daily view's grid: the delegate that paints every line panel (time, note in
// its colour, alarm box) and the editor that sits on the current line.

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTime>
#include <QWidget>

class QCheckBox;
class QLineEdit;

namespace vz {

// Colour values are 00BBGGRR, red in the lowest byte.
QColor colourFromValue(qint64 value);
int valueFromColour(const QColor &colour);

// What a note or comment box says when a text would not fit its column ("%1" the length).
QString avisLlargada();

// Where the parts of a line panel go, in the panel's own coordinates.
struct LineGeometry
{
    static constexpr int kTimeWidth
        = 84; // the centred time (DBText1); the comment box starts here too
    static constexpr int kCheckWidth = 78; // the alarm box, from the right edge
    static constexpr int kPanelHeight = 19; // Panel4, the coloured top of each line

    // Note box: top 0, height = line height - 8 but at least 19 (cut by the line itself).
    static int noteHeight(int lineHeight) { return qMax(19, lineHeight - 8); }
};

// The editor of the current line: the note box and its alarm box (DBEdit2, DBCB1).
class TPanellLinia : public QWidget
{
    Q_OBJECT
public:
    explicit TPanellLinia(QWidget *parent = nullptr);

    QLineEdit *DBEdit2 = nullptr;
    QCheckBox *DBCB1 = nullptr;

    void setLineHeight(int height);
    void setNoteColour(const QColor &colour);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_lineHeight = 20;
};

// Paints each line panel (DBCtrlGrid1PaintPanel) and makes the current line's editor.
class TPintorLinies : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct Style
    {
        QColor seleccionat = QColor(0xC5, 0xF9, 0xFC);
        QColor normal = Qt::white;
        QColor descans = QColor(0xFB, 0xFA, 0xCE);
        QColor seleccio = Qt::red; // the grid's selection colour, under the current Panel4
        QStringList horesDescans; // "hh:mm:ss", empty for no break
    };

    TPintorLinies(int notaField, int colorField, int avisField, QObject *parent = nullptr);

    void setStyle(const Style &style) { m_style = style; }
    // Lines whose save failed: their time shows on red until they are stored.
    std::function<bool(const QTime &)> noDesada;
    const Style &style() const { return m_style; }
    void setLineHeight(int height) { m_lineHeight = qMax(1, height); }
    int lineHeight() const { return m_lineHeight; }

    // The background of a line's Panel4: current, break or normal.
    QColor background(const QModelIndex &index, bool current) const;
    bool isBreak(const QTime &time) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QPixmap &caixa(
        bool checked, const QSize &size, const QFont &font, const QWidget *widget) const;

    int m_nota;
    int m_color;
    int m_avis;
    int m_lineHeight = 20;
    Style m_style;
    mutable QPixmap m_caixa[2];
};

} // namespace vz
