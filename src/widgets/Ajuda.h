#pragma once
// The program's help. The core only knows that help can be asked for from a place; the help
// window itself is set up by the program.

#include <QStringList>

#include <functional>

class QWidget;

namespace vz {

// Shows the help at the page of the first place that has one, or at the start page. Places
// are object names, most particular first (the focused control, its frame, its window).
using VisorAjuda = std::function<void(const QStringList &llocs)>;
// Setting one also makes F1 open it in every window of the program, at the page of the focused
// control's window (or the window that opened it, for a dialog without a page).
void setVisorAjuda(VisorAjuda visor);
bool hiHaAjuda();

// Does nothing while no viewer is set (the program is still starting).
void obrirAjuda(const QStringList &llocs = {});

// The object names from `widget` up to its window and on through the windows that opened it.
QStringList llocsAjuda(const QWidget *widget);

} // namespace vz
