#pragma once
// The boxes that the layers without widgets ask for (core/UiHooks.h), shown here as windows.

#include "core/UiHooks.h"

namespace vz {

// Installs the boxes below for the whole run; they show while a QApplication exists. The
// program calls it at start, and so does every test executable.
void instalarCaixes();

// The data module's own boxes (CaixesDades.cpp).
void esperarServidor(const std::function<bool()> &acabada);
UiHooks::Unsaved preguntarNoDesats(const QString &linies);
std::function<void()> mostrarAvis(const QString &text);

} // namespace vz
