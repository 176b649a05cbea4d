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

    ~Programa();
};

// Refuses a second copy (with the fixed message) before anything is touched; returns false
// when the program must end.
bool comprovarInstancia(InstanciaUnica &guard);

// Creates the three modules; the caller then runs the message loop.
std::unique_ptr<Programa> crearModuls();

} // namespace vz
