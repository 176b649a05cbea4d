#pragma once
// The main window as the parent of boxes and dialogs, the modal-window opener used by every
// window, and the language switch of the open windows.

#include <QWidget>

#include <functional>
#include <memory>

class QDialog;

namespace vz {

// Parent for message boxes and dialogs: the main window once it exists.
void setFinestraPrincipal(QWidget *window);
QWidget *finestraPrincipal();
// Where a box goes: on the open dialog, else on the main window. On the main window a box
// raised by a dialog would bring the main window up over the dialog, which then seems gone.
QWidget *pareCaixes();

// Creates the window, shows it modally, destroys it. A failure to create or show it is
// reported with the built-in window error. `reference` points at the window while it is open.
void obrirFinestra(
    const std::function<std::unique_ptr<QDialog>()> &create, QDialog **reference = nullptr);

template <class Window, class... Args> void ObrirFinestra(Window *&reference, Args &&...args)
{
    QDialog *open = nullptr;
    obrirFinestra(
        [&]() -> std::unique_ptr<QDialog> {
            auto window = std::make_unique<Window>(std::forward<Args>(args)...);
            reference = window.get();
            return window;
        },
        &open);
    reference = nullptr;
}

// After the active language file was replaced: Qt's texts, then a LanguageChange event to
// every open window, whose texts are read again from the new file.
void avisarCanviIdioma();

} // namespace vz
