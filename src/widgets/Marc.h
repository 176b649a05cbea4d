#pragma once

#include <QWidget>

namespace vz {

// A frame of the main window's client area: it prepares and shows itself, or hides.
class TMarc : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void Mostrar() = 0; // prepare, show, bring to front
    virtual void Amagar() = 0;
};

} // namespace vz
