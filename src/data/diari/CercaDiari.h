#pragma once
// A search of notes and day comments, run on a thread of its own with an attachment of its
// own, so that the window stays responsive. Results arrive in batches, newest day first; a new
// search stops the one running, and nothing of the old one arrives after it. Destroying it never
// waits on the database: a thread held there ends by itself and tells nobody.

#include "data/fb/FbDatabase.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>

#include <future>
#include <memory>
#include <thread>

namespace vz {

struct CriterisCerca
{
    QString text; // any letter case and accents ignored
    QDate des; // null: from the first day
    QDate fins; // null: to the last day
    int usuari = -1; // -1: every user of the levels below
    int nivellDe = 1; // the levels the logged-in user may view
    int nivellFins = 1;
    int maxim = 0; // the newest so many results; 0: all of them
};

struct ResultatCerca
{
    enum Camp { Nota, Comentari1, Comentari2 };
    QDate dia;
    QTime hora; // null for a day comment
    int usuari = 0;
    QString nom;
    QString text;
    Camp camp = Nota;
};

class CercaDiari : public QObject
{
    Q_OBJECT
public:
    explicit CercaDiari(const fb::ConnectParams &params, QObject *parent = nullptr);
    ~CercaDiari() override;

    void cercar(const CriterisCerca &criteris);
    void aturar(); // the running search stops; nothing more of it arrives
    bool enCurs() const { return m_enCurs; }

    // Stretch of days of the first read when the day index is there; later ones double up to
    // a year. Each stretch is one statement, so the first results show after a short read.
    static constexpr int kPrimerTram = 31;
    static constexpr int kTramMaxim = 366;

signals:
    void resultats(const QList<vz::ResultatCerca> &lot);
    // The search ended: all found (error empty; `tallada` when more than the maximum
    // asked for were there) or failed with the engine's message.
    void acabada(const QString &error, bool tallada);

private:
    struct Estat;
    bool vigent(unsigned generacio) const;

    // What the search's thread uses: it outlives this object when the thread is left to end
    // by itself (a server that stopped answering holds it in the engine).
    std::shared_ptr<Estat> m_estat;
    bool m_enCurs = false; // GUI thread only
    std::thread m_fil;
    std::future<void> m_acabat;
};

} // namespace vz

Q_DECLARE_METATYPE(vz::ResultatCerca)
