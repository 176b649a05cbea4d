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
#include "data/Dades.h"
#include "data/tables/CachedDataset.h"
#include "widgets/Finestres.h"

#include <QDir>
#include <QFile>
#include <QTableView>

#include <exception>
#include <stdexcept>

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
    if (!DemanarContinuar(Missatges.value(23).arg(text(m_cont.value(fila, QStringLiteral("Nom"))))))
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
    const QStringList adreces = fila >= 0
        ? adrecesCorreu(text(m_cont.value(fila, QStringLiteral("Correu"))))
        : QStringList();
    if (adreces.isEmpty()) {
        MissatgeAtencio(Missatges.value(27));
        return;
    }
    if (!obrirAmbEscriptori(adrecaMailto(adreces)))
        MissatgeError(Missatges.value(9));
}

int ContactsWindow::correuGrupAdreces(QStringList &adreces)
{
    LExp.clear();
    const int fila = filaActual();
    if (fila < 0)
        return -1;
    const QVariant codi = m_cont.value(fila, QStringLiteral("Codi"));
    const QString grup = text(m_cont.value(fila, QStringLiteral("NGrup")));
    // A contact without a group (or whose group is gone) has nobody to share a mail with.
    if (grup.isEmpty())
        return -2;
    m_cont.fetchAll();
    // Group names, not codes: two groups of one name are one group here.
    for (int r = 0; r < m_cont.rowCount(); ++r) {
        if (text(m_cont.value(r, QStringLiteral("NGrup"))) != grup)
            continue;
        for (const QString &correu :
            adrecesCorreu(text(m_cont.value(r, QStringLiteral("Correu"))))) {
            adreces << correu;
            LExp << correu + u';';
        }
    }
    seleccionarCodi(codi);
    return int(adreces.size());
}

bool ContactsWindow::escriureMails()
{
    const QString folder
        = dirMails().isEmpty() ? Dades()->DirAplicacio + QStringLiteral("Temp") : dirMails();
    const QString path = QDir(folder).filePath(QStringLiteral("mails.txt"));
    QString contingut;
    for (const QString &linia : LExp)
        contingut += linia + QStringLiteral("\r\n");
    try {
        if (!QDir().mkpath(folder))
            throw std::runtime_error("no folder");
        // Addresses are the office's own: the list is for this account alone. The file is
        // made private before it is written, and its replacement keeps that.
        QFile fitxer(path);
        if (!fitxer.exists()) {
            if (!fitxer.open(QIODevice::WriteOnly))
                throw std::runtime_error("not created");
            fitxer.close();
        }
        fitxer.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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
    const int n = correuGrupAdreces(adreces);
    if (n == -2) {
        MissatgeAtencio(Missatges.value(26));
        return;
    }
    if (n < 0)
        return;
    if (n == 0) {
        MissatgeAtencio(Missatges.value(27));
        return;
    }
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
