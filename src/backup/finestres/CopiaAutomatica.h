#pragma once
// The backup a desktop makes by itself after the first login: made on a worker thread while the
// day book stays in use, its progress and its failure shown in the main window's status bar.

#include "backup/CopiaProgramada.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <thread>

class QLabel;
class QMainWindow;
class QProgressBar;
class QStatusBar;

namespace vz {

class TDades;

class CopiaAutomatica : public QObject
{
    Q_OBJECT
public:
    // At a login: warns when the last good backup is overdue, then starts a due one. Owned by
    // `principal`; nullptr when nothing runs. Only a database of this computer is backed up here: a
    // server's backs itself up.
    static CopiaAutomatica *iniciar(TDades &dades, QMainWindow &principal);
    // The program is ending: a backup under way is stopped at its next step (its unfinished
    // files removed, the attempt recorded, due again at the next login), with a box saying so
    // while it winds down. Returns once nothing runs.
    static void aturarEnCurs(QMainWindow &principal);
    // Stops a backup under way and waits for it, without a word: aturarEnCurs says it first.
    ~CopiaAutomatica() override;

    bool enCurs() const { return m_thread.joinable(); }
    const ResultatCopia &resultat() const { return m_resultat; }

    QLabel *lbCopiaAuto = nullptr;
    QProgressBar *pbCopiaAuto = nullptr;
    QStringList Textos; // Auto0..Auto4, Auto14

signals:
    void acabada();

private:
    CopiaAutomatica(TDades &dades, QMainWindow &principal);
    void comencar();
    void seguir();

    TDades &m_dades;
    Progres m_progres;
    std::atomic<bool> m_fet { false };
    std::thread m_thread;
    QTimer m_tic;
    QStatusBar *m_barra = nullptr;
    ResultatCopia m_resultat;
};

} // namespace vz
