#pragma once
// What the login and the visible-users page need from the program around them: ending the
// program, and the day-comment notice, which belongs to the diary.

#include <QString>

#include <functional>

namespace vz {

// Ends the program: the main loop stops, or does not start when the modules are still being
// created (main asks programaAcabat() before it shows the main window). Tests replace the way
// it ends with setAcabador, so that the test runner's own loops go on.
void AcabarPrograma();
bool programaAcabat();
void setAcabador(std::function<void()> acabador);
void reiniciarFiPrograma();

// Opens the day-comment notice with this text; does nothing until the main window sets it.
void setAvisComentari(std::function<void(const QString &text)> obrir);
void mostrarAvisComentari(const QString &text);

} // namespace vz
