#pragma once
// Core, data and the backup logic know no widget. What they show or ask goes through here to
// the windows' layer, which a program with windows installs (widgets/Caixes.h). Without it (a
// command-line tool, a test without windows) a box's text goes to the error output, a question
// is answered "no", a wait on the server passes quietly and no window counts as open.

#include <QString>

#include <functional>

namespace vz {

struct UiHooks
{
    enum class Box { Error, Warning };
    // The answers of the box about lines whose save failed.
    enum class Unsaved { Stay, Retry, Copy };

    // False while there is nothing to show windows on (no QApplication yet, or none at all).
    std::function<bool()> active;
    std::function<void(Box, const QString &text, const QString &detail)> message;
    std::function<bool(const QString &question)> ask;
    // A modal box or dialog is open.
    std::function<bool()> modalOpen;
    // The box "Esperando al servidor…": shown until `done` holds, or the user gives the call up.
    std::function<void(const std::function<bool()> &done)> waitServer;
    // The box that lists what could not be saved (`lines`) before the day is left.
    std::function<Unsaved(const QString &lines)> unsaved;
    // A notice without buttons while something runs; the returned call takes it away.
    std::function<std::function<void()>(const QString &text)> notice;
};

void setUiHooks(UiHooks hooks);
// The installed hooks while they are active, else nullptr.
const UiHooks *uiHooks();

// What the layers below the windows ask most.
bool hiHaFinestraModal();

// Once the program is ending, no new modal window opens (widgets/ModalSeam.h).
void setUiClosing(bool closing);
bool uiClosing();

} // namespace vz
