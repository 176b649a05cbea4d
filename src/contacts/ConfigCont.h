#pragma once
// The column choice of the contacts windows: fourteen ticks, saved whenever the dialog closes.

#include <QDialog>
#include <QList>

class QCheckBox;

namespace vz {

class TFrConfigCont : public QDialog
{
    Q_OBJECT
public:
    explicit TFrConfigCont(const QString &fitxerIni, QWidget *parent = nullptr);

    QList<QCheckBox *> CB; // CB1..CB14 at 0..13

public slots:
    void done(int result) override; // FormClose: writes the ticks

private:
    void CarregarTextos();

    QString m_fitxerIni;
};

} // namespace vz
