#pragma once
// Message boxes, the yes/no question and the modal-window opener used by every window.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QDialog;

namespace vz {

// Always on top, titled in the system's language, one OK button.
void MissatgeError(const QString &text);
void MissatgeAtencio(const QString &text);
// With words of another program (the database engine's) behind a "details" button.
void MissatgeError(const QString &text, const QString &detail);

// True when every character of `text` can be stored (databases and settings files hold
// Windows-1252 text); otherwise tells the user which characters cannot be kept. The caller
// then stores nothing and leaves the typed text as it is, to be corrected.
bool TextDesable(const QString &text);

// The question of the confirmation dialog being shown.
extern QString TextPregunta;

// True only when the user chose "yes"; Enter, "-" and the close box mean "no".
bool DemanarContinuar(const QString &question);

// Parent for message boxes and dialogs: the main window once it exists.
void setFinestraPrincipal(QWidget *window);
QWidget *finestraPrincipal();

// Creates the window, shows it modally, destroys it. A failure to create or show it is
// reported with the built-in window error. `reference` points at the window while it is open.
void obrirFinestra(const std::function<std::unique_ptr<QDialog>()> &create,
                   QDialog **reference = nullptr);

template <class Window, class... Args>
void ObrirFinestra(Window *&reference, Args &&...args)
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

} // namespace vz
