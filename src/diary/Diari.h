#pragma once
// The daily view: one user's day book for the selected day.

#include "core/Marc.h"

namespace vz {

class TfrmDiari : public TMarc
{
    Q_OBJECT
public:
    explicit TfrmDiari(QWidget *parent = nullptr);

    void Mostrar() override; // loads the day book of UsuariVist for DiaActiu and shows it
    void Amagar() override;
    void TriarColor();       // colour of the current line (F6)
    // Posts a line or comment being edited, so its save-back stores it to the day loaded.
    void publicarEdicio();
};

} // namespace vz
