#pragma once
// The weekly view: the seven days of the week around DiaActiu, read only.

#include "widgets/Marc.h"

#include <QDate>

#include <array>

class QPlainTextEdit;

namespace vz {

class TDades;

class TfrmSetmanal : public TMarc
{
    Q_OBJECT
public:
    explicit TfrmSetmanal(QWidget *parent = nullptr); // works on Dades()
    explicit TfrmSetmanal(TDades &dades, QWidget *parent = nullptr);

    void Mostrar() override; // colours, fills the week of DiaActiu, shows itself in front
    void Amagar() override;
    void AplicarColors(); // "Colors"/FS into ColorSetmana
    void OmplirSetmana(); // the week of DiaActiu for UsuariVist
    void FrameResize(); // places the seven boxes and paints them
    // The week on screen read again after a save somewhere changed this user's diary; the
    // boxes that changed keep their scroll position and caret.
    void followChange(int user);

    int ColorSetmana = 16777215; // 0x00BBGGRR, white
    QDate IniciSetmana; // the Monday of the week last filled

    // Memo1 (Monday) ... Memo7 (Sunday), also found by name.
    std::array<QPlainTextEdit *, 7> Memos {};

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void crear();
    TDades &dades() const;

    TDades *m_dades = nullptr;
};

} // namespace vz
