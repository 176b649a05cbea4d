#pragma once
// SIGTERM, SIGINT and SIGHUP (a session that logs out, a service manager, Ctrl+C) end the
// program the way its own exit commands do, whenever they arrive. The embedded database engine
// installs handlers of its own that shut its attachments down and leave the program running, so
// the signals are blocked in every thread from the first instant and one thread of ours takes
// them with sigwait: no handler, ours or the engine's, ever runs.

#include <functional>

namespace vz {

// First thing in main, before any thread exists: every later thread inherits the mask.
void bloquejarSenyalsFi();

// After the application object exists: each signal taken calls enFi on the GUI thread.
// Signals that came in between were kept pending and are delivered then.
void capturarSenyalsFi(std::function<void()> enFi);

} // namespace vz
