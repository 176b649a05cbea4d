#pragma once
// SIGTERM and SIGINT (a session that logs out, a service manager, Ctrl+C) end the program the
// way its own exit commands do. The embedded database engine catches both signals once it is
// attached and then leaves the program running, so these handlers are installed after the
// attachment, in its place.

namespace vz {

void capturarSenyalsFi();

} // namespace vz
