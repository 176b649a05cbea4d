#pragma once
// The users list of the main window: code, name and computer of every user, for the
// administrator; a double click opens the edit form on that row.

#include "users/Colors.h"
#include "widgets/Marc.h"

#include <memory>

class QTableView;

namespace vz {

class GestioComptes;
class TFrEditUsuaris;

class TfrmUsuaris : public TMarc
{
    Q_OBJECT
public:
    explicit TfrmUsuaris(QWidget *parent = nullptr);
    ~TfrmUsuaris() override;

    QTableView *DBC = nullptr;
    TFrEditUsuaris *FrEditUsuaris = nullptr; // while the edit form is open

    void Mostrar() override; // opens sdUsuaris
    void Amagar() override; // closes sdUsuaris: changes not applied are dropped
    void AplicarColors();
    void DBCDblClick();

    int filaActual() const;
    int filesGraella() const { return m_files; }
    ColorsLlista colors() const { return m_colors; }

protected:
    void resizeEvent(QResizeEvent *event) override; // FrameResize

private:
    void ajustarFiles();

    ColorsLlista m_colors;
    std::unique_ptr<GestioComptes> m_comptes; // while shown, on a server with users' accounts
    int m_files = 1;
};

} // namespace vz
