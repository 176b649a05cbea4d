/*
 * Keeps one set of hooks and hands it out only while its active function exists and returns true;
 * it also keeps a closing flag.
 */
#include "core/UiHooks.h"

namespace vz {

namespace {

UiHooks &installed()
{
    static UiHooks hooks;
    return hooks;
}

bool g_closing = false;

} // namespace

void setUiHooks(UiHooks hooks)
{
    installed() = std::move(hooks);
}

const UiHooks *uiHooks()
{
    const UiHooks &h = installed();
    // Hooks without an active function are never handed out.
    return h.active && h.active() ? &h : nullptr;
}

bool hiHaFinestraModal()
{
    const UiHooks *h = uiHooks();
    return h && h->modalOpen && h->modalOpen();
}

void setUiClosing(bool closing)
{
    g_closing = closing;
}

bool uiClosing()
{
    return g_closing;
}

} // namespace vz
