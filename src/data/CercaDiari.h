#pragma once
// A search of notes and day comments, run on a thread of its own with an attachment of its
// own, so that the window stays responsive. Results arrive in batches, newest day first; a new
// search stops the one running, and nothing of the old one arrives after it.

#include "data/fb/FbDatabase.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace vz {

struct CriterisCerca
{
    QString text;      // any letter case and accents ignored
    QDate des;         // null: from the first day
    QDate fins;        // null: to the last day
    int usuari = -1;   // -1: every user of the levels below
    int nivellDe = 1;  // the levels the logged-in user may view
    int nivellFins = 1;
    int maxim = 0;     // the newest so many results; 0: all of them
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
    struct Peticio
    {
        unsigned generacio;
        CriterisCerca criteris;
        qsizetype falten = -1; // results still wanted; -1: no end
        bool tallada = false;
    };
    void treballar();
    void executar(Peticio &peticio);
    void llegir(fb::Transaction &tr, Peticio &peticio, const QDate &de, const QDate &fins,
                QList<ResultatCerca> &lot);
    QDate diaAnterior(fb::Transaction &tr, const QDate &fins);
    void enviar(unsigned generacio, QList<ResultatCerca> &lot);
    void acabar(unsigned generacio, const QString &error, bool tallada);
    bool vigent(unsigned generacio) const { return generacio == m_generacio.load(); }

    fb::ConnectParams m_params;
    std::atomic<unsigned> m_generacio{0};
    bool m_enCurs = false; // GUI thread only

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::optional<Peticio> m_pendent;
    bool m_plegar = false;
    std::unique_ptr<fb::Attachment> m_att; // made and used by the worker; cancel under m_mutex
    std::optional<bool> m_ambIndexos;       // of m_att
    std::thread m_fil;
};

} // namespace vz

Q_DECLARE_METATYPE(vz::ResultatCerca)
