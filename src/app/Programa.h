#pragma once

#include <memory>

namespace vz {

class InstanciaUnica;
class TDades;
class TFrPrincipal;
class TAuxReport;

// The program's modules, created in their fixed order: data, main window, reports.
struct Programa
{
    std::unique_ptr<TDades> Dades;
    std::unique_ptr<TFrPrincipal> FrPrincipal;
    std::unique_ptr<TAuxReport> AuxReport;

    Programa();
    ~Programa();
};

// Refuses a second copy (with the fixed message) before anything is touched; returns false
// when the program must end.
bool comprovarInstancia(InstanciaUnica &guard);

// Creates the three modules; the caller then runs the message loop.
std::unique_ptr<Programa> crearModuls();

// Stores the line being typed in the day book, if the main window exists: every way of ending
// calls it. Questions are no longer asked by then, so a real conflict keeps the stored text.
void desarEdicioEnCurs();

// main: blocks the termination signals, runs the program, ends it; returns the exit code.
int executar(int argc, char *argv[]);

} // namespace vz
