#pragma once
// Message boxes and the yes/no question, asked for by every layer. The windows' layer shows
// them (core/UiHooks.h); without windows the text goes to the error output.

#include <QString>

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

} // namespace vz
