#pragma once
// The daily view's grid of line panels (DBCtrlGrid1): a list view over csDiari whose current
// line carries the note editor. Typing edits the table's line at once, as a data-aware box
// does; moving to another line posts the one being edited.

#include <QListView>
#include <QTime>

class QLineEdit;

namespace vz {

class LocalTable;
class TPanellLinia;
class TPintorLinies;

class TGraellaDiari : public QListView
{
    Q_OBJECT
public:
    explicit TGraellaDiari(QWidget *parent = nullptr);

    void setTaula(LocalTable *taula);
    LocalTable *taula() const { return m_taula; }
    TPintorLinies *pintor() const { return m_pintor; }

    void setLineHeight(int height);
    int filaActual() const;
    void setFilaActual(int row); // a line being edited is posted before the move
    TPanellLinia *editorActual() const;

    // Posts the line being edited; the save-back's exceptions reach the caller.
    void publicar();
    // After a load: back on the line of the same time, else on the first line.
    void recuperarFila();

signals:
    void keyDown(int key); // DBCtrlGrid1KeyDown, also for keys typed in the line editor
    void horaDobleClic(int row); // DBText1DblClick
    void sortida(); // DBEdit2Exit: the note box or its alarm box lost the focus
    // A context menu asked for on a line (`row`), or in the current line's note box (`editor`).
    void menuLinia(int row, QLineEdit *editor, const QPoint &global);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void canviDades(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void obrirEditor(const QModelIndex &index);
    void escriure(const QString &field, const QVariant &value);
    static bool tecla(int key);

    LocalTable *m_taula = nullptr;
    TPintorLinies *m_pintor = nullptr;
    QTime m_horaDesitjada; // the current line's time before a reload
    bool m_recuperant = false;
};

// What the program's standard error box shows for an exception that reached a handler.
void informarError(const std::exception &error);

} // namespace vz
