#pragma once
// Calls that may wait on the database server run on a thread of their own, so that the window's
// thread never waits on a server without bound: after about a second a box says what the
// program waits for, and "Cancelar" gives the call up.

#include <functional>
#include <memory>
#include <optional>

namespace vz {

class Connexio;

enum class Espera {
    AmbCaixa, // the box shows after about a second; the user may give the call up
    Silenciosa, // given up after about a second without a word (retries in the background)
};

// Runs `feina` on a thread of its own and returns once it has finished, throwing what it threw.
// A call given up keeps its thread, which holds `con` until it ends by itself (meanwhile any
// other use of `con` fails at once as a server that does not answer), and throws fb::DbError
// for which isNetworkError() holds. So `feina` reaches nothing on the caller's stack.
// Off the window's thread (a worker of another call, a thread of the search) nothing waits on
// the window: `feina` runs in place.
void executarAmbEspera(
    Connexio &con, std::function<void()> feina, Espera espera = Espera::AmbCaixa);

template <typename T>
T ambEspera(Connexio &con, std::function<T()> feina, Espera espera = Espera::AmbCaixa)
{
    auto resultat = std::make_shared<std::optional<T>>();
    executarAmbEspera(
        con, [feina = std::move(feina), resultat] { *resultat = feina(); }, espera);
    return std::move(**resultat);
}

// Milliseconds a call runs before the box shows (or before a silent call is given up).
int &esperaAbansCaixa();

} // namespace vz
