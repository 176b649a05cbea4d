// The contacts window's actions on single contacts, groups and columns.
#include "contacts/Contactes.h"

#include "contacts/ConfigCont.h"
#include "contacts/ContactesCsv.h"
#include "contacts/EditCont.h"
#include "contacts/ModelContactes.h"
#include "core/Cp1252.h"
#include "core/Escriptori.h"
#include "core/FitxerIni.h"
#include "core/Missatges.h"
#include "data/CachedDataset.h"
#include "data/Dades.h"

#include <QDir>
#include <QTableView>

#include <exception>

namespace vz {

namespace {

QString &dirMails()
{
    static QString folder;
    return folder;
}

QString text(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

void ContactsWindow::setDirMails(const QString &folder)
{
    dirMails() = folder;
}

void ContactsWindow::NouExecute()
{
    TFrEditCont *frEditCont = nullptr;
    ObrirFinestra(frEditCont, m_cont, m_grup, Dades()->UsuariContactes);
    refrescarContactes();
    DBGrid1->viewport()->update();
}

void ContactsWindow::BorrarExecute()
{
    int fila = filaActual();
    if (fila < 0)
        return;
    const QVariant codi = m_cont.value(fila, QStringLiteral("Codi"));
    if (!DemanarContinuar(Missatges.value(0)))
        return;
    // The question takes the focus from the grid, and its return re-reads the book: the
    // contact asked about is found again by its code, never by its old place.
    if (!codi.isNull()
        && (fila >= m_cont.rowCount() || m_cont.value(fila, QStringLiteral("Codi")) != codi)) {
        seleccionarCodi(codi);
        fila = filaActual();
        if (fila < 0 || m_cont.value(fila, QStringLiteral("Codi")) != codi)
            return; // another desktop deleted it meanwhile
    }
    try {
        m_filaNova = -1;
        m_cont.remove(fila);
        m_cont.applyUpdates();
    } catch (const std::exception &e) {
        MissatgeError(QString::fromUtf8(e.what()));
    }
}

void ContactsWindow::CorreuExecute()
{
    const int fila = filaActual();
    const QString adreca = fila >= 0 ? text(m_cont.value(fila, QStringLiteral("Correu"))) : QString();
    if (!obrirAmbEscriptori(adrecaMailto({adreca})))
        MissatgeError(Missatges.value(9));
}

int ContactsWindow::correuGrupAdreces(QStringList &adreces)
{
    LExp.clear();
    const int fila = filaActual();
    if (fila < 0)
        return -1;
    m_cont.fetchAll();
    const QVariant codi = m_cont.value(fila, QStringLiteral("Codi"));
    const QString grup = text(m_cont.value(fila, QStringLiteral("NGrup")));
    // Group names, not codes: two groups of one name are one group here.
    for (int r = 0; r < m_cont.rowCount(); ++r) {
        if (text(m_cont.value(r, QStringLiteral("NGrup"))) != grup)
            continue;
        const QString correu = text(m_cont.value(r, QStringLiteral("Correu")));
        adreces << correu;
        LExp << correu + u';';
    }
    seleccionarCodi(codi);
    return int(adreces.size());
}

bool ContactsWindow::escriureMails()
{
    const QString folder = dirMails().isEmpty() ? QDir::currentPath() : dirMails();
    const QString path = QDir(folder).filePath(QStringLiteral("mails.txt"));
    QString contingut;
    for (const QString &linia : LExp)
        contingut += linia + QStringLiteral("\r\n");
    try {
        EscriureFitxer(path, encodeCp1252(contingut));
    } catch (const std::exception &) {
        MissatgeError(Missatges.value(8).arg(QDir::toNativeSeparators(path)));
        return false;
    }
    return true;
}

void ContactsWindow::CorreuGrupExecute()
{
    QStringList adreces;
    if (correuGrupAdreces(adreces) < 0)
        return;
    if (!obrirAmbEscriptori(adrecaMailto(adreces)))
        MissatgeError(Missatges.value(9));
    escriureMails();
}

void ContactsWindow::ConfigExecute()
{
    TFrConfigCont *frConfigCont = nullptr;
    ObrirFinestra(frConfigCont, Dades()->FitxerIni);
    AplicarColumnes();
}

} // namespace vz
