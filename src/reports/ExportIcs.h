#pragma once
// Export of one user's diary over a range of days to an iCalendar (".ics") file.

#include <QDate>
#include <QDialog>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace vz {

class TDades;

class TfrExportIcs : public QDialog
{
    Q_OBJECT
public:
    // Users: those the session may view (sdVisUs); the viewed one is chosen; the range is the
    // month of the selected day.
    explicit TfrExportIcs(TDades &dades, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QComboBox *CBUsuari = nullptr;
    QLabel *Label2 = nullptr;
    QDateEdit *DTInici = nullptr;
    QLabel *Label3 = nullptr;
    QDateEdit *DTFi = nullptr;
    QPushButton *BitBtn1 = nullptr; // export
    QPushButton *BitBtn2 = nullptr; // close
    QStringList Missatges;

    void BitBtn1Click();
    // The file name offered in the save dialog.
    QString nomProposat() const;

private:
    void CarregarTextos();
    QString triarFitxer();

    TDades &m_dades;
};

} // namespace vz
