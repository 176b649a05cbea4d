// CSV export and import of the open address book.
#include "contacts/Contactes.h"

#include "contacts/ColumnesContactes.h"
#include "contacts/ContactesCsv.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/tables/CachedDataset.h"
#include "widgets/ModalSeam.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QProgressDialog>
#include <QSet>
#include <QStandardPaths>

#include <exception>

namespace vz {

namespace {

QString filtreCsv()
{
    return llegirTextos(QStringLiteral("Contactes"), { QStringLiteral("FiltreCsv") }).value(0);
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

} // namespace

// The file the user chose, or empty when he cancelled. Without filters, the contact file's;
// `filtreTriat` gets the filter he chose.
QString triarFitxer(QWidget *parent, bool desar, const QString &proposat,
    const QStringList &filtres = {}, QString *filtreTriat = nullptr)
{
    QFileDialog dialog(parent);
    dialog.setDirectory(carpetaInicial());
    dialog.setObjectName(desar ? QStringLiteral("SD") : QStringLiteral("OD"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(desar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(desar ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(filtres.isEmpty() ? QStringLiteral("csv") : QStringLiteral("vcf"));
    if (!filtres.isEmpty())
        dialog.setNameFilters(filtres);
    else
        dialog.setNameFilter(desar ? filtreCsv() + QStringLiteral(" (*.csv)")
                                   : filtreCsv() + QStringLiteral(" (*.csv *.txt)"));
    if (!proposat.isEmpty())
        dialog.selectFile(proposat);
    if (ModalSeam::exec(dialog) != QDialog::Accepted)
        return {};
    if (filtreTriat)
        *filtreTriat = dialog.selectedNameFilter();
    const QString fitxer = dialog.selectedFiles().value(0);
    if (!fitxer.isEmpty())
        carpetaFitxers() = QFileInfo(fitxer).absolutePath();
    return fitxer;
}

// Most refused lines listed in the message; the rest are counted.
constexpr int kLiniesMostrades = 20;

// "Línia 3: Anna Puig <anna@x.cat>" lines, at most kLiniesMostrades of them.
QString llista(const QStringList &linies)
{
    QStringList mostrades = linies.mid(0, kLiniesMostrades);
    if (linies.size() > kLiniesMostrades)
        mostrades << QStringLiteral("…");
    return mostrades.join(u'\n');
}

namespace {

QString clauDuplicat(const QString &nom, const QString &correu)
{
    return nom.trimmed().toCaseFolded() + u'\n' + correu.trimmed().toCaseFolded();
}

} // namespace

QString ContactsWindow::textImportats(int n) const
{
    return ambNombre(Missatges.value(5), n);
}

void ContactsWindow::ExportarExecute()
{
    const QString fitxer = triarFitxer(this, true, m_fitxerProposat);
    if (!fitxer.isEmpty())
        exportar(fitxer, fitxerCsv);
}

void ContactsWindow::exportar(
    const QString &fitxer, const std::function<QByteArray(const QList<QStringList> &)> &format)
{
    if (QFileInfo::exists(fitxer)
        && !DemanarContinuar(Missatges.value(14).arg(QDir::toNativeSeparators(fitxer))))
        return;
    try {
        m_cont.fetchAll();
        QList<QStringList> files;
        QList<int> index;
        for (const QString &camp : campsCsv())
            index << m_cont.fieldIndex(camp);
        index << m_cont.fieldIndex(QStringLiteral("NGrup"));
        for (int r = 0; r < m_cont.rowCount(); ++r) {
            QStringList valors;
            for (int i : index) {
                const QVariant v = m_cont.value(r, i);
                valors << (v.isNull() ? QString() : v.toString());
            }
            files << valors;
        }
        const QByteArray contingut = format(files);
        EscriureFitxerPrivat(fitxer, contingut);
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
    QByteArray bytes;
    try {
        bytes = LlegirFitxer(fitxer);
    } catch (const std::exception &) { }
    if (utf16SenseMarca(bytes)) {
        MissatgeError(Missatges.value(18));
        return;
    }
    const QString text = textFitxerCsv(bytes);
    const QList<RegistreCsv> registres = llegirCsv(text, separadorCsv(text), kCampsFitxer);
    if (registres.isEmpty()) {
        // Not even a header: unreadable or empty.
        MissatgeError(Missatges.value(6));
        return;
    }
    // A first line of field names is skipped; any other first line is a contact.
    const int primer
        = registres[0].defecte != RegistreCsv::CometaOberta && esCapcaleraCsv(registres[0].valors)
        ? 1
        : 0;

    // Each line checked first: a missing name, a value longer than its column or a character
    // the database cannot hold is reported with its line, never stored changed.
    QStringList rebutjades;
    QList<FilaImportada> candidates;
    for (int i = primer; i < registres.size(); ++i) {
        const RegistreCsv &registre = registres[i];
        const QStringList &valors = registre.valors;
        QString motiu;
        if (registre.defecte == RegistreCsv::CometaOberta) {
            motiu = Missatges.value(16);
        } else if (registre.defecte == RegistreCsv::MassaCamps) {
            motiu = Missatges.value(17).arg(valors.size()).arg(kCampsFitxer);
        } else if (valors.size() == 1 && valors[0].isEmpty()) {
            continue; // an empty line holds no contact
        }
        QVariantList fila;
        if (motiu.isEmpty())
            motiu = comprovarValors(valors, fila, Missatges.value(15));
        if (!motiu.isEmpty()) {
            rebutjades << Missatges.value(12).arg(registre.linia).arg(motiu);
            continue;
        }
        candidates << FilaImportada { fila, registre.linia,
            valors.value(kCampsFitxer - 1).trimmed(), {} };
    }
    desarImportats(candidates, rebutjades, Missatges.value(10));
}

// The reason a contact's values cannot be stored as they are, or empty with `fila` filled.
QString ContactsWindow::comprovarValors(
    const QStringList &valors, QVariantList &fila, const QString &textLlargada) const
{
    const QStringList &camps = campsCsv();
    const int llargadaGrup
        = m_grup.isOpen() ? m_grup.fieldLength(m_grup.fieldIndex(QStringLiteral("Grup"))) : 0;
    fila = QVariantList(m_cont.fieldCount() - 1); // the look-up field is not stored
    QString motiu;
    for (int c = 0; c < kCampsFitxer && motiu.isEmpty(); ++c) {
        const QString valor = c < camps.size() ? valors.value(c) : valors.value(c).trimmed();
        const qsizetype at = caracterNoDesable(valor);
        const int llargada
            = c < camps.size() ? m_cont.fieldLength(m_cont.fieldIndex(camps[c])) : llargadaGrup;
        if (at >= 0)
            motiu = Missatges.value(7).arg(valor.mid(at, valor[at].isHighSurrogate() ? 2 : 1));
        else if (llargada > 0 && valor.size() > llargada)
            motiu = textLlargada.arg(m_titolsCamps.value(c)).arg(valor.size()).arg(llargada);
        else if (c < camps.size())
            fila[m_cont.fieldIndex(camps[c])] = valor;
    }
    if (motiu.isEmpty() && valors.value(0).isEmpty())
        motiu = Missatges.value(13);
    fila[m_cont.fieldIndex(QStringLiteral("Codi"))] = -1;
    fila[m_cont.fieldIndex(QStringLiteral("Usuari"))] = m_propietari;
    return motiu;
}

// The contacts of a file that passed the checks stored, with the questions about those already
// in the book and missing groups, progress and cancel for a long file, and the report.
void ContactsWindow::desarImportats(
    QList<FilaImportada> candidates, QStringList rebutjades, const QString &textRebutjades)
{
    // Contacts already in the book (same name and e-mail): imported again only if the user
    // says so, else left out.
    try {
        m_cont.fetchAll();
    } catch (const std::exception &e) {
        MissatgeError(Missatges.value(6) + QStringLiteral("\n\n") + QString::fromUtf8(e.what()));
        return;
    }
    const int nom = m_cont.fieldIndex(QStringLiteral("Nom"));
    const int correu = m_cont.fieldIndex(QStringLiteral("Correu"));
    QSet<QString> presents;
    for (int r = 0; r < m_cont.rowCount(); ++r)
        presents.insert(
            clauDuplicat(m_cont.value(r, nom).toString(), m_cont.value(r, correu).toString()));
    QStringList duplicats;
    QList<int> indexDuplicats;
    for (int i = 0; i < candidates.size(); ++i) {
        const QString n = candidates[i].valors[nom].toString();
        const QString c = candidates[i].valors[correu].toString();
        if (!presents.contains(clauDuplicat(n, c)))
            continue;
        indexDuplicats << i;
        duplicats << lloc(candidates[i],
            c.trimmed().isEmpty() ? n : QStringLiteral("%1 <%2>").arg(n, c.trimmed()));
    }
    if (!indexDuplicats.isEmpty()) {
        const bool un = indexDuplicats.size() == 1;
        const QString pregunta
            = (un ? Missatges.value(29) : Missatges.value(19).arg(indexDuplicats.size())) + u'\n'
            + llista(duplicats) + QStringLiteral("\n\n") + Missatges.value(un ? 31 : 30);
        if (!DemanarContinuar(pregunta)) {
            for (qsizetype k = indexDuplicats.size() - 1; k >= 0; --k)
                candidates.removeAt(indexDuplicats[k]);
        }
    }

    // Groups by name (letter case aside); a missing one is made only if the user agrees.
    QHash<QString, QVariant> codisGrup;
    auto llegirGrups = [&] {
        codisGrup.clear();
        for (int r = 0; r < m_grup.rowCount(); ++r)
            codisGrup.insert(m_grup.value(r, QStringLiteral("Grup")).toString().toCaseFolded(),
                m_grup.value(r, QStringLiteral("Codi")));
    };
    llegirGrups();
    QStringList absents;
    QSet<QString> vistos;
    for (const FilaImportada &f : std::as_const(candidates)) {
        const QString clau = f.grup.toCaseFolded();
        if (!f.grup.isEmpty() && !codisGrup.contains(clau) && !vistos.contains(clau)) {
            vistos.insert(clau);
            absents << f.grup;
        }
    }
    if (!absents.isEmpty() && !candidates.isEmpty()
        && DemanarContinuar(Missatges.value(absents.size() == 1 ? 32 : 22)
                                .arg(QStringLiteral("«") + absents.join(QStringLiteral("», «"))
                                    + QStringLiteral("»")))) {
        try {
            for (const QString &g : std::as_const(absents)) {
                const int r = m_grup.append();
                m_grup.setValue(r, QStringLiteral("Grup"), g);
                m_grup.post();
            }
            if (!m_grup.applyUpdates())
                return; // the refusal was shown; nothing of the file is stored
        } catch (const std::exception &e) {
            MissatgeError(QString::fromUtf8(e.what()));
            return;
        }
        llegirGrups();
    }
    const int grup = m_cont.fieldIndex(QStringLiteral("Grup"));
    QList<QVariantList> files;
    for (FilaImportada &f : candidates) {
        f.valors[grup] = f.grup.isEmpty() ? QVariant(0) : codisGrup.value(f.grup.toCaseFolded(), 0);
        files << f.valors;
    }

    std::unique_ptr<QProgressDialog> progres;
    if (files.size() > kImportacioLlarga) {
        progres = std::make_unique<QProgressDialog>(this); // with its own Cancel button
        progres->setObjectName(QStringLiteral("Progres"));
        progres->setWindowTitle(windowTitle());
        // Wide enough for the title to show whole in its bar (a bold font, the bar's buttons).
        QFont negreta = progres->font();
        negreta.setBold(true);
        progres->setMinimumWidth(QFontMetrics(negreta).horizontalAdvance(windowTitle()) + 120);
        progres->setLabelText(Missatges.value(11));
        progres->setRange(0, int(files.size()));
        progres->setWindowModality(Qt::WindowModal);
        progres->setMinimumDuration(0);
        progres->setValue(0);
    }
    CachedDataset::BulkResult resultat;
    bool aturat = false;
    try {
        resultat = m_cont.insertRows(files, kLotImportacio, [&](int fets) {
            if (!progres)
                return true;
            progres->setValue(fets);
            QApplication::processEvents();
            aturat = progres->wasCanceled();
            return !aturat;
        });
    } catch (const std::exception &e) {
        resultat.failure = fb::DbError(QString::fromUtf8(e.what()), 0, 0);
    }
    progres.reset();
    // The stored rows came in at the end, in the file's order: the book is read again in its
    // own, with the contact that was current.
    if (resultat.stored > 0)
        refrescarContactes();
    for (const auto &[index, error] : resultat.refused)
        rebutjades << lloc(
            candidates[index], TDades::textRecError(error.message(), Dades()->TextosRestriccio));

    // A server that does not answer is said in the program's words, not as an unreadable file.
    if (resultat.failure && resultat.failure->isNetworkError())
        MissatgeErrorBD(*resultat.failure);
    else if (resultat.failure)
        MissatgeError(Missatges.value(6) + QStringLiteral("\n\n") + resultat.failure->message());
    if (aturat && resultat.handled < files.size())
        MissatgeAtencio(Missatges.value(20).arg(resultat.stored).arg(files.size()));
    else
        MissatgeAtencio(textImportats(resultat.stored));
    if (!rebutjades.isEmpty())
        MissatgeError(ambNombre(textRebutjades, rebutjades.size()) + QStringLiteral("\n")
            + llista(rebutjades));
}

} // namespace vz
