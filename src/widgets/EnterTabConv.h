#pragma once

#include <QObject>

class QWidget;

namespace vz {

// Property set (true) on a control that handles Enter itself: the window leaves the key to it.
inline constexpr char kEnterPropi[] = "vzEnterPropi";

// Carried by a window so that Enter moves to the next control as Tab does (except in
// multi-line text boxes). F1 is the program's in every window (widgets/Ajuda.h).
class TEnterTabConv : public QObject
{
    Q_OBJECT
public:
    explicit TEnterTabConv(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
};

} // namespace vz
