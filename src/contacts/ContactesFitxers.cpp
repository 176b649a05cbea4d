// CSV export and import of the open address book.
#include "contacts/Contactes.h"

#include "contacts/ColumnesContactes.h"
#include "contacts/ContactesCsv.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "core/ModalSeam.h"
#include "data/CachedDataset.h"
#include "data/Dades.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>

#include <exception>

namespace vz {

namespace {

QString filtreCsv()
{
    return llegirTextos(QStringLiteral("Contactes"), {QStringLiteral("FiltreCsv")}).value(0);
}

// The folder the file dialogs open in: the last one used in this run, else the user's
// documents (not the program's working folder, where nobody looks for a file).
QString &carpetaFitxers()
{
    static QString carpeta;
    return carpeta;
}

QString carpetaInicial()
{
    if (!carpetaFitxers().isEmpty() && QFileInfo(carpetaFitxers()).isDir())
        return carpetaFitxers();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// The file the user chose, or empty when he cancelled.
QString triarFitxer(QWidget *parent, bool desar, const QString &proposat)
{
    QFileDialog dialog(parent);
    dialog.setDirectory(carpetaInicial());
    dialog.setObjectName(desar ? QStringLiteral("SD") : QStringLiteral("OD"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(desar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(desar ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setNameFilter(desar ? filtreCsv() + QStringLiteral(" (*.csv)")
                               : filtreCsv() + QStringLiteral(" (*.csv *.txt)"));
    if (!proposat.isEmpty())
        dialog.selectFile(proposat);
    if (ModalSeam::exec(dialog) != QDialog::Accepted)
        return {};
    const QString fitxer = dialog.selectedFiles().value(0);
    if (!fitxer.isEmpty())
        carpetaFitxers() = QFileInfo(fitxer).absolutePath();
    return fitxer;
}

// Most refused lines listed in the message; the rest are counted.
constexpr int kLiniesMostrades = 20;

} // namespace

void ContactsWindow::ExportarExecute()
{
    const QString fitxer = triarFitxer(this, true, m_fitxerProposat);
    if (fitxer.isEmpty())
        return;
    try {
        m_cont.fetchAll();
        QList<QStringList> files;
        const QStringList &camps = campsCsv();
        QList<int> index;
        for (const QString &camp : camps)
            index << m_cont.fieldIndex(camp);
        for (int r = 0; r < m_cont.rowCount(); ++r) {
            QStringList valors;
            for (int i : index) {
                const QVariant v = m_cont.value(r, i);
                valors << (v.isNull() ? QString() : v.toString());
            }
            files << valors;
        }
        const QByteArray contingut = fitxerCsv(files);
        EscriureFitxer(fitxer, contingut);
    } catch (const std::exception &) {
        MissatgeError(Missatges.value(4));
        return;
    }
    MissatgeAtencio(Missatges.value(3));
}

void ContactsWindow::ImportarExecute()
{
    const QString fitxer = triarFitxer(this, false, QString());
    if (fitxer.isEmpty())
        return;
    importar(fitxer);
}

void ContactsWindow::importar(const QString &fitxer)
{
    QString text;
    try {
        text = textFitxerCsv(LlegirFitxer(fitxer));
    } catch (const std::exception &) {
    }
    QList<int> linies;
    const QList<QStringList> registres = registresCsv(text, &linies);
    if (registres.isEmpty()) {
        // Not even a header to skip: unreadable or empty.
        MissatgeError(Missatges.value(6));
        return;
    }

    // Each line checked first: a missing name or a character the database cannot hold is
    // reported with its line, never stored changed.
    QStringList rebutjades;
    QList<QVariantList> files;
    QList<int> liniaFila;
    const QStringList &camps = campsCsv();
    const int codi = m_cont.fieldIndex(QStringLiteral("Codi"));
    const int grup = m_cont.fieldIndex(QStringLiteral("Grup"));
    const int usuari = m_cont.fieldIndex(QStringLiteral("Usuari"));
    for (int i = 1; i < registres.size(); ++i) {
        const QStringList &valors = registres[i];
        if (valors.size() == 1 && valors[0].isEmpty())
            continue; // an empty line holds no contact
        QVariantList fila(m_cont.fieldCount() - 1); // the look-up field is not stored
        QString motiu;
        for (int c = 0; c < camps.size() && motiu.isEmpty(); ++c) {
            const QString valor = valors.value(c);
            const qsizetype at = caracterNoDesable(valor);
            if (at >= 0)
                motiu = Missatges.value(7).arg(valor.mid(at, valor[at].isHighSurrogate() ? 2 : 1));
            fila[m_cont.fieldIndex(camps[c])] = valor;
        }
        if (motiu.isEmpty() && valors.value(0).isEmpty())
            motiu = Missatges.value(13);
        if (!motiu.isEmpty()) {
            rebutjades << Missatges.value(12).arg(linies[i]).arg(motiu);
            continue;
        }
        fila[codi] = -1;
        fila[grup] = 0;
        fila[usuari] = m_propietari;
        files << fila;
        liniaFila << linies[i];
    }

    std::unique_ptr<QProgressDialog> progres;
    if (files.size() > kImportacioLlarga) {
        progres = std::make_unique<QProgressDialog>(this); // with its own Cancel button
        progres->setObjectName(QStringLiteral("Progres"));
        progres->setWindowTitle(windowTitle());
        progres->setLabelText(Missatges.value(11));
        progres->setRange(0, int(files.size()));
        progres->setWindowModality(Qt::WindowModal);
        progres->setMinimumDuration(0);
        progres->setValue(0);
    }
    CachedDataset::BulkResult resultat;
    try {
        resultat = m_cont.insertRows(files, kLotImportacio, [&](int fets) {
            if (!progres)
                return true;
            progres->setValue(fets);
            QApplication::processEvents();
            return !progres->wasCanceled();
        });
    } catch (const std::exception &e) {
        resultat.failure = fb::DbError(QString::fromUtf8(e.what()), 0, 0);
    }
    progres.reset();
    for (const auto &[index, error] : resultat.refused)
        rebutjades << Missatges.value(12).arg(liniaFila[index]).arg(
            TDades::textRecError(error.message(), Dades()->TextosRestriccio));

    if (resultat.failure)
        MissatgeError(Missatges.value(6) + QStringLiteral("\n\n") + resultat.failure->message());
    MissatgeAtencio(ambNombre(Missatges.value(5), resultat.stored));
    if (!rebutjades.isEmpty()) {
        QStringList mostrades = rebutjades.mid(0, kLiniesMostrades);
        if (rebutjades.size() > kLiniesMostrades)
            mostrades << QStringLiteral("…");
        MissatgeError(ambNombre(Missatges.value(10), rebutjades.size()) + QStringLiteral("\n")
                      + mostrades.join(u'\n'));
    }
}

} // namespace vz
