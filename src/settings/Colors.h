#pragma once
// The colour window: sixteen colours of the views, stored in settings section "Colors".

#include <QColor>
#include <QDialog>
#include <QList>
#include <QStringList>

class QAction;
class QLabel;
class QToolBar;

namespace vz {

class TfrColors : public QDialog
{
    Q_OBJECT
public:
    explicit TfrColors(const QString &fitxerIni, QWidget *parent = nullptr);

    // The keys in the order they are written, and the default for each (shared with the views).
    static const QStringList &claus();
    static QColor perDefecte(const QString &clau);
    // Settings hold colours as decimal 0x00BBGGRR.
    static QColor colorIni(quint32 bgr);
    static quint32 valorIni(const QColor &colour);

    QToolBar *ActionToolBar1 = nullptr;
    QAction *Defecta = nullptr;
    QAction *Acceptar = nullptr;
    QAction *Cancellar = nullptr;
    QList<QLabel *> mostres; // Label1, Label2, ... in the order of claus()
    QList<QLabel *> rotuls; // their captions
    QList<QLabel *> grups; // Diari, Usuaris, General, Calendari, Setmanal, Contactes

    QColor color(const QString &clau) const;

    void Label1Click(QLabel *mostra);
    void DefectaExecute();
    void AcceptarExecute();
    void CancellarExecute();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void crearControls();
    void CarregarTextos();
    void llegirColors();
    void pintar(int index, const QColor &colour);

    QString m_fitxerIni;
    QList<QColor> m_colors;
};

} // namespace vz
