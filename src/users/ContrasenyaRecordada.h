#pragma once
// The remembered login password, kept in the desktop's secret store (Secret Service through
// QtKeychain), one entry per program folder and user name. Never written to a file: without a
// secret store the password is simply not remembered.

#include <QObject>
#include <QString>

#include <functional>

namespace vz {

class ContrasenyaRecordada
{
public:
    explicit ContrasenyaRecordada(const QString &dirAplicacio);

    QString servei() const { return m_servei; }

    // Asks the store; `fet` runs later on this thread with the password, or with an empty
    // text when there is none or no store answers. Nothing runs once `context` is gone.
    void llegir(
        const QString &usuari, QObject *context, std::function<void(const QString &)> fet) const;

    // These wait for the store, at most `esperaMs`, without taking user input meanwhile;
    // false when the store did not do it.
    bool desar(const QString &usuari, const QString &contrasenya) const;
    bool oblidar(const QString &usuari) const;

    static void setEsperaMaxima(int ms);

private:
    QString m_servei;
};

} // namespace vz
