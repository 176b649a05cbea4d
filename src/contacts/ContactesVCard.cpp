// vCard export and import of the open address book, through the contact file's checks and
// storage (ContactesFitxers.cpp).
#include "contacts/Contactes.h"

#include "contacts/VCard.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"

#include <QFileInfo>

#include <exception>

namespace vz {

// ContactesFitxers.cpp
QString triarFitxer(QWidget *parent, bool desar, const QString &proposat,
    const QStringList &filtres, QString *filtreTriat);
// Declared here and defined with triarFitxer in ContactesFitxers.cpp; importarVCard uses it to
// turn the list of leftover fields into the text of one warning.
QString llista(const QStringList &linies);

namespace {

// The save dialog offers 4.0 first (the one taken when nobody chooses), then 3.0.
QStringList filtresVCard(bool desar)
{
    // All three texts are read in one call: entries 0 and 1 label the two save filters, and entry
    // 2 labels the single open filter, which also accepts the .vcard extension.
    const QStringList t = llegirTextos(QStringLiteral("Contactes"),
        { QStringLiteral("FiltreVCard4"), QStringLiteral("FiltreVCard3"),
            QStringLiteral("FiltreVCard") });
    if (desar)
        return { t[0] + QStringLiteral(" (*.vcf)"), t[1] + QStringLiteral(" (*.vcf)") };
    return { t[2] + QStringLiteral(" (*.vcf *.vcard)") };
}

} // namespace

void ContactsWindow::ExportarVCardExecute()
{
    const QStringList filtres = filtresVCard(true);
    QString filtre;
    const QString proposat
        = QFileInfo(m_fitxerProposat).completeBaseName() + QStringLiteral(".vcf");
    // triarFitxer fills filtre with the text of the filter the dialog ended on, so the version can
    // be chosen below.
    const QString fitxer = triarFitxer(this, true, proposat, filtres, &filtre);
    if (fitxer.isEmpty())
        return;
    // Only an exact match with the 3.0 filter text gives V3; any other text, including an empty
    // one, gives V4.
    const VersioVCard versio = filtre == filtres[1] ? VersioVCard::V3 : VersioVCard::V4;
    exportar(fitxer,
        [versio](const QList<QStringList> &contactes) { return fitxerVCard(contactes, versio); });
}

void ContactsWindow::ImportarVCardExecute()
{
    const QString fitxer = triarFitxer(this, false, QString(), filtresVCard(false), nullptr);
    if (!fitxer.isEmpty())
        importarVCard(fitxer);
}

void ContactsWindow::importarVCard(const QString &fitxer)
{
    QByteArray bytes;
    // A read failure is not reported here: bytes stay empty, and the parse below decides what
    // follows.
    try {
        bytes = LlegirFitxer(fitxer);
    } catch (const std::exception &) { }
    const QList<TargetaVCard> targetes = llegirVCard(bytes);
    // When no card comes out at all, one error is shown and nothing is stored.
    if (targetes.isEmpty()) {
        MissatgeError(Missatges.value(6));
        return;
    }
    QStringList rebutjades;
    QStringList sobrants;
    QList<FilaImportada> candidates;
    for (qsizetype i = 0; i < targetes.size(); ++i) {
        const TargetaVCard &t = targetes[i];
        // Cards are numbered from 1 in file order, and targeta is true, so lloc uses the card
        // wording with the card's name.
        FilaImportada f { {}, int(i + 1), t.valors.value(vcGrup), t.valors.value(vcNom), true };
        QString motiu;
        // The card's own defect takes precedence: a missing end, then an unknown character set
        // with its detail. Only a card without either has its values checked, and comprovarValors
        // fills f.valors and returns an empty reason when they pass.
        if (t.defecte == TargetaVCard::SenseFinal)
            motiu = Missatges.value(42);
        else if (t.defecte == TargetaVCard::JocDesconegut)
            motiu = Missatges.value(43).arg(t.detall);
        else
            motiu = comprovarValors(t.valors, f.valors, Missatges.value(40));
        // A rejected card is only reported, never added to the candidates.
        if (!motiu.isEmpty()) {
            rebutjades << lloc(f, motiu);
            continue;
        }
        // Fields the book cannot hold do not reject a card; they are listed and the card is still
        // imported.
        if (!t.sobrants.isEmpty())
            sobrants << lloc(f, t.sobrants.join(QStringLiteral("; ")));
        candidates << f;
    }
    desarImportats(candidates, rebutjades, Missatges.value(41));
    // What the book has no field for is said, never dropped without a word.
    if (!sobrants.isEmpty())
        MissatgeAtencio(Missatges.value(44) + u'\n' + llista(sobrants));
}

// "Línia 3: ..." for a line of a contact file, "Targeta 3 (Anna Puig): ..." for a card.
QString ContactsWindow::lloc(const FilaImportada &f, const QString &motiu) const
{
    // There are three wordings: a line of a contact file, a card with no name (blank or spaces),
    // and a named card. Card 3 with the name "  " takes message 39, with only the number and the
    // reason.
    const QString numero = QString::number(f.linia);
    if (!f.targeta)
        return Missatges.value(12).arg(numero, motiu);
    if (f.nom.trimmed().isEmpty())
        return Missatges.value(39).arg(numero, motiu);
    return Missatges.value(38).arg(numero, f.nom, motiu);
}

} // namespace vz
