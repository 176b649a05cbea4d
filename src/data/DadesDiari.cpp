// The day book: loading one user's day and saving lines and comments back.

#include "data/Dades.h"
#include "data/LocalTable.h"

namespace vz {

void TDades::prepararDiari()
{
}

void TDades::CarregarDia()
{
}

void TDades::csDiariBeforePost(LocalTable &, int)
{
}

void TDades::csComentarisBeforePost(LocalTable &, int)
{
}

} // namespace vz
