#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vz {

// Asks for the printer or the destination file and the pages, before a print or a save.
class TfrDiagImprimir : public QDialog
{
    Q_OBJECT
public:
    explicit TfrDiagImprimir(QWidget *parent = nullptr);

    QComboBox *cbPrinters;
    QGroupBox *RG;
    QRadioButton *rbTot;
    QRadioButton *rbPagines;
    QLabel *labelDe;
    QLabel *labelA;
    QLineEdit *edMin;
    QLineEdit *edMax;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;

    // The save-file dialog's filter and the full name of the last file confirmed in it.
    static const QString kFiltre;
    QString FitxerTriat;

    void Button1Click();
    void edMinChange();
    void Button2Click();
    void Button3Click();

private:
    void omplirImpressores();
};

// The filter of the save-file dialog in Qt's form.
QString filtreQt(const QString &filtre);

} // namespace vz
