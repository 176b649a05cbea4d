#pragma once

#include "reports/PageFile.h"
#include "reports/ReportProject.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class QPrinter;

namespace vz {

// Shared with the print dialog.
extern int ModeDialeg; // 1 print, 2 save to a file
extern int PaginaInicial; // both 0 when the dialog was cancelled
extern int PaginaFinal;
extern QString FitxerDesti;
// The kind of file the save dialog starts with ("pdf"); empty for the first of its list.
extern QString ExtensioProposada;

// The application's current printer: the print dialog makes its choice current here.
QPrinter &impressoraActual();

// The report module. It comes up last, after the data module and the main window.
class TAuxReport : public QObject
{
    Q_OBJECT
public:
    explicit TAuxReport(const QString &dirAplicacio, QObject *parent = nullptr);
    ~TAuxReport() override;

    QString FitxerProjecte; // report layouts, among the program's own files
    ReportProject Reports;

    QString InformeActual;
    QString FitxerPagines;

    // The writer's page range (resting 1..9999) and the page file of its last run.
    int PrimeraPagina = 1;
    int DarreraPagina = 9999;
    QString FitxerEscrit;

    void ExecutarInforme(const QString &nom, int primera, int darrera);
    void PosarTextos(const QString &nom, const QStringList &items, const QStringList &textos);
    bool DemanarRang(int mode, int pagines);
    void ImprimirInforme(const QString &nom, const QString &fitxer, int pagines);
    void GuardarInforme(const QString &nom, const QString &fitxer, int pagines);
    // Widens every drawing object of the RTF text by 250 twips; only the control words
    // count, never a note's text. Throws std::runtime_error on a width it cannot read.
    static QByteArray AjustarRtf(const QByteArray &rtf);
    void NetejarTemporals();

    // Reports the program lays out itself (the team's day), by name: their pages, made afresh
    // at each run; the rest comes from the project.
    std::map<QString, std::function<PageDoc()>> Generats;

    // The datasets the reports walk; by default those of the data module.
    ReportConnections Connexions;
    // Files this module made in the temporary folder, the only ones the clean-up deletes.
    const QStringList &temporals() const { return m_temporals; }
    // The texts of this module's messages, in the program's language.
    static QString textModul(int clau);
    // Pages of a file that this module can write, by its extension; empty when it cannot.
    static QString tipusDesti(const QString &fitxer);

private:
    void connectarDades();
    QStringList m_temporals;
    QString m_dirTemp; // Temp/ of the program folder
};

// The one instance, while it exists.
TAuxReport *AuxReport();

} // namespace vz
