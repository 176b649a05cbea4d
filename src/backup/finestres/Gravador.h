#pragma once
// The disc writer: drives, erasing, recording one file into the root of a new ISO 9660
// session, ejecting; over libburn and libisofs. The recording runs on libburn's own thread;
// its progress is polled from the GUI thread, so the signals arrive there.

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace burn {
struct burn_drive_info;
struct burn_disc;
struct burn_write_opts;
} // namespace burn

namespace vz {

class Gravador : public QObject
{
    Q_OBJECT
public:
    Gravador();
    ~Gravador() override;

    // Whether libburn works on this computer.
    static bool disponible();
    // Offers only the drives at these addresses (none for an empty list); an empty call to
    // totesUnitats() lifts it.
    static void nomesUnitats(const QStringList &adreces);
    static void totesUnitats();
    // The recorders found, by their addresses.
    QStringList unitats();
    // Makes a drive current; a "stdio:" address names a file standing in for a drive.
    bool triar(const QString &adreca, QString *error = nullptr);
    bool esborrable();
    bool esborrar(QString *error); // quick erase; waits for the end with events running
    // Starts recording `fitxer` into a new session that keeps the disc's earlier files; false
    // with the reason when it could not start. `nomAlDisc` gets the name it takes there: its
    // own, unless a file of that name is on the disc already (that one is never replaced).
    bool gravar(const QString &fitxer, QString *error, QString *nomAlDisc = nullptr);
    bool gravant() const { return m_disc != nullptr; }
    bool expulsar();

signals:
    void linia(const QString &text);
    void acabat(bool ok, const QString &error);

private:
    void vigilar();
    void alliberar(bool eject);
    QString missatges();
    void netejarGravacio();

    burn::burn_drive_info *m_drive = nullptr;
    QString m_adreca;
    burn::burn_disc *m_disc = nullptr;
    burn::burn_write_opts *m_opts = nullptr;
    QTimer m_vigia;
    int m_ultimPercent = -1;
};

} // namespace vz
