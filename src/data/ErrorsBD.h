#pragma once
// The engine speaks English; a user meets a few of its failures often enough that the program
// says them in its own words, from section "Dades" of the language file, with the engine's text
// kept as the detail.

#include <QString>

#include <exception>

namespace vz {

namespace fb {
class DbError;
}

enum class ErrorBD {
    SenseBaseDades, // no database file in the folder, or not a database
    SenseServidor, // nothing answers at the server's address, or it stays silent
    AccesRefusat, // the server refused the account or its password
    ConnexioPerduda, // an open connection was cut
    Bloquejat, // another desktop holds the row
    Altre,
};

ErrorBD classificar(const fb::DbError &error);

// The program's sentence for a failure: the language file's text for a known kind of database
// failure; otherwise the exception's own text. `detail` gets the engine's text, when it differs.
QString textError(const std::exception &error, QString *detail = nullptr);

// MissatgeError with the program's sentence and the engine's words as the detail.
void MissatgeErrorBD(const std::exception &error);

} // namespace vz
