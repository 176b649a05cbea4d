#pragma once
// The weekly view: the seven days of the week around DiaActiu, read only.

#include "core/Marc.h"

namespace vz {

class TfrmSetmanal : public TMarc
{
    Q_OBJECT
public:
    explicit TfrmSetmanal(QWidget *parent = nullptr);

    void Mostrar() override;
    void Amagar() override;
};

} // namespace vz
