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

// What the layers without windows ask the windows for: the boxes of core and data (widgets)
// and the data location dialog (settings) for the data module's request for a place.
void connectarFinestres();

// Creates the three modules (the windows connected first); the caller then runs the message
// loop.
std::unique_ptr<Programa> crearModuls();

// What every way of ending does first (the main window closed, a signal, the display gone):
// asks for the end, so no question opens any more, and stores the line being typed in the day
// book, if the main window exists. A real conflict then keeps the stored text.
void prepararFi();

// main: blocks the termination signals, runs the program, ends it; returns the exit code.
int executar(int argc, char *argv[]);

} // namespace vz
