#include "FbPrivate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace vz::fb {

using namespace Firebird;

namespace {

struct ExitGuard
{
    std::atomic<bool> wanted { false };
    std::atomic<bool> registered { false };
    std::atomic<bool> exiting { false };
    std::atomic<int> code { 1 }; // an exit nobody asked for (a lost display) is a failure
    std::function<void()> lastWork;
};

ExitGuard &exitGuard()
{
    static ExitGuard *g = new ExitGuard; // never destroyed: it is used from exit()
    return *g;
}

const int kExitBoundMs = 30000;

void onExit()
{
    ExitGuard &g = exitGuard();
    if (g.exiting.exchange(true))
        return;
    if (g.lastWork) {
        try {
            g.lastWork();
        } catch (...) { }
    }
    shutdownEngine(kExitBoundMs);
    std::fflush(nullptr);
    // The engine's own exit handlers must not run after its shutdown: they are what spun.
    std::_Exit(g.code.load());
}

} // namespace

bool shutdownEngine(int boundMs)
{
    static std::atomic<bool> started { false };
    struct State
    {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    static auto state = std::make_shared<State>();
    if (!started.exchange(true)) {
        std::thread([s = state, boundMs] {
            IStatus *raw = detail::Api::get().master->getStatus();
            CheckStatusWrapper status(raw);
            detail::Api::get().provider->shutdown(
                &status, unsigned(boundMs), fb_shutrsn_app_stopped);
            raw->dispose();
            std::lock_guard lock(s->m);
            s->done = true;
            s->cv.notify_all();
        }).detach();
    }
    std::unique_lock lock(state->m);
    return state->cv.wait_for(
        lock, std::chrono::milliseconds(boundMs), [&] { return state->done; });
}

void boundEngineOnExit(std::function<void()> lastWork)
{
    ExitGuard &g = exitGuard();
    g.lastWork = std::move(lastWork);
    g.wanted = true;
}

void setExitCode(int code)
{
    exitGuard().code = code;
}

namespace detail {

void engineLoaded()
{
    // Registered after the engine's libraries have registered theirs, so it runs first.
    ExitGuard &g = exitGuard();
    if (g.wanted && !g.registered.exchange(true))
        std::atexit(onExit);
}

} // namespace detail
} // namespace vz::fb
