#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace vz {

// The yes/no confirmation dialog. "No" is the default button; "+" answers yes and "-" no from
// anywhere in the dialog.
class TFrContinuar : public QDialog
{
    Q_OBJECT
public:
    explicit TFrContinuar(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // no
    QPushButton *BitBtn2 = nullptr; // yes

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace vz
