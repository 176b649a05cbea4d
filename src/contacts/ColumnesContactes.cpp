#include "contacts/ColumnesContactes.h"

#include "core/Cp1252.h"
#include "data/tables/CachedDataset.h"

#include <QTableView>

#include <iterator>

namespace vz {

namespace {

// Grid columns 1..13 and 15 by field name, their widths, and the settings flag each follows.
// The widths were drawn for a smaller font: a column with a sample is widened, when needed,
// until the sample shows whole (a phone number cut to "936 94..." is no use).
struct Columna
{
    const char *camp;
    int amplada;
    const char *mostra = nullptr;
};
const char kTelefon[] = "000 000 000";
const Columna kColumnes[] = { { "Nom", 145 }, { "Alies", 145 }, { "Empresa", 145 },
    { "Carrec", 90 }, { "Adreca", 145 }, { "CP", 48, "00000" }, { "Poblacio", 145 },
    { "Tel", 62, kTelefon }, { "Fax", 62, kTelefon }, { "Mob", 62, kTelefon },
    { "TelCasa", 62, kTelefon }, { "Correu", 145 }, { "Web", 145 }, { "NGrup", 145 } };

} // namespace

QString campColumna(int i)
{
    return i >= 0 && i < int(std::size(kColumnes)) ? QLatin1String(kColumnes[i].camp) : QString();
}

void mostrarColumnes(
    QTableView &graella, const CachedDataset &contactes, const QList<bool> &visibles)
{
    for (int c = 0; c < contactes.fieldCount(); ++c)
        graella.setColumnHidden(c, true);
    for (int i = 0; i < 14; ++i) {
        const int camp = contactes.fieldIndex(QLatin1String(kColumnes[i].camp));
        if (camp < 0)
            continue;
        graella.setColumnHidden(camp, !visibles.value(i, true));
        int amplada = kColumnes[i].amplada;
        if (kColumnes[i].mostra) {
            const int text
                = graella.fontMetrics().horizontalAdvance(QLatin1String(kColumnes[i].mostra));
            amplada = qMax(amplada, text + 12); // the cell's own margins
        }
        graella.setColumnWidth(camp, amplada);
    }
}

qsizetype caracterNoDesable(const QString &text)
{
    // Database texts are Windows-1252 bytes: the euro sign goes, "Ω" does not.
    return firstNotCp1252(text);
}

} // namespace vz
