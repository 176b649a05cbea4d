#pragma once

#include <QMainWindow>

class QSystemTrayIcon;
class QToolBox;
class QStackedWidget;
class QToolButton;

namespace vz {

class TEnterTabConv;

// The main window: the side bar of pages and the area where the diary views stand.
class TFrPrincipal : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFrPrincipal(QWidget *parent = nullptr);

    QToolBox *Lk = nullptr;
    QStackedWidget *Frames = nullptr;
    QSystemTrayIcon *Safata = nullptr;
    TEnterTabConv *EnterTabConv1 = nullptr;
    QStringList Missatges;

    // Steps of creation; false when the icon could not be loaded and the rest was skipped.
    bool creacioCompleta() const { return m_completa; }

private:
    void CarregarTextos();
    void AplicarColors();
    QToolButton *boto(QWidget *page, const QString &name, const QString &iconName);

    QList<QToolButton *> m_botons;
    bool m_completa = false;
};

} // namespace vz
