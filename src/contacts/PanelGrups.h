#pragma once
// The contact groups beside the address book: their title, a navigator and a grid. Groups are
// common to both books; a group that goes takes its contacts out of it.

#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QTableView;
class QToolBar;

namespace vz {

class CachedDataset;
class ContactsModel;

// An open cell editor hands its text to the model and closes, as leaving the cell would.
void publicarEditor(QTableView *view);
// Posts the edit in progress and applies the log; a failure is shown, a refusal by the
// dataset's reconcile handler, and what was refused stays logged.
void publicarIAplicar(CachedDataset &dataset);

class TPanelGrups : public QWidget
{
    Q_OBJECT
public:
    TPanelGrups(CachedDataset &grups, QWidget *parent);

    QLabel *Contactes = nullptr; // the title
    QToolBar *DBNavigator1 = nullptr;
    QAction *NavInsert = nullptr, *NavDelete = nullptr, *NavEdit = nullptr;
    QAction *NavPost = nullptr, *NavCancel = nullptr;
    QTableView *DBGrid2 = nullptr;
    ContactsModel *dsGrup = nullptr;

    // `navegador`: the five buttons' captions; the questions before a group with contacts
    // goes ("%1" its name, "%2" how many).
    void posarTextos(const QString &titol, const QStringList &navegador, const QString &preguntaUn,
        const QString &preguntaMolts);
    void DBGrid2Enter();
    void DBGrid2Exit();
    void refrescar();

signals:
    // Around the removal of a group with contacts: the book stores what it holds first, and
    // reads its contacts again after.
    void abansDeBorrarGrup();
    void grupBorrat();

private:
    void borrarGrup();

    CachedDataset &m_grup;
    QString m_preguntaUn;
    QString m_preguntaMolts;
};

} // namespace vz
