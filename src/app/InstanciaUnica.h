#pragma once

#include <QString>

namespace vz {

// One running copy per desktop session: an exclusive lock on a file named after the guard in
// the user's runtime folder. The lock goes with the process, so a copy that crashed never
// blocks the next start.
class InstanciaUnica
{
public:
    enum class Estat { Primera, JaOberta, NoCreada };

    explicit InstanciaUnica(const QString &name, const QString &folder = runtimeFolder());
    ~InstanciaUnica();
    InstanciaUnica(const InstanciaUnica &) = delete;
    InstanciaUnica &operator=(const InstanciaUnica &) = delete;

    Estat adquirir();

    static QString runtimeFolder();

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace vz
