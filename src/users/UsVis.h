#pragma once
// The page where the logged-in user chooses whose diary is shown: the names the session may
// see (sdVisUs), as large panels three across.

#include "users/Colors.h"
#include "widgets/Marc.h"

class QListView;
class QModelIndex;

namespace vz {

class TfrmUsVis : public TMarc
{
    Q_OBJECT
public:
    explicit TfrmUsVis(QWidget *parent = nullptr);

    QListView *DBC = nullptr;

    // Posts a line or comment of the day book being edited, so it is stored to the day and
    // user it belongs to before the book changes.
    void Mostrar() override;
    void Amagar() override;
    void AplicarColors();
    // The current panel's user becomes the viewed user; his day is loaded; the page hides.
    void DBText1DblClick();

    int filesGraella() const { return m_files; }
    ColorsLlista colors() const { return m_colors; }

protected:
    void resizeEvent(QResizeEvent *event) override; // FrameResize

private:
    void triar(const QModelIndex &index);
    void seleccionarVist();
    void ajustarPanells();

    ColorsLlista m_colors;
    int m_files = 1;
};

} // namespace vz
