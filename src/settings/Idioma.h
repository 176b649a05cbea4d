#pragma once
// The language choice: copies the chosen language's text and help files over the active ones.

#include <QDialog>
#include <QPixmap>

class QToolButton;

namespace vz {

class TfrIdioma : public QDialog
{
    Q_OBJECT
public:
    // `dirAplicacio` is the program folder, with its trailing separator.
    explicit TfrIdioma(const QString &dirAplicacio, QWidget *parent = nullptr);

    QToolButton *SpeedButton1 = nullptr; // Catalan
    QToolButton *SpeedButton2 = nullptr; // Spanish

    void SpeedButton1Click();
    void SpeedButton2Click();

    // The flags of the two buttons, drawn here so that no picture file has to ship.
    static QPixmap senyera(const QSize &size);
    static QPixmap banderaEspanya(const QSize &size);

private:
    void triar(const QString &sufix);

    QString m_dir;
};

} // namespace vz
