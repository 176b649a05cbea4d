/*
 * Builds a fixed-size dialog of fourteen check boxes in two columns of seven, ticked from the
 * column list in the settings file and relabelled from the language texts. Closing it by any path
 * goes through done(), which writes the ticks back in box order.
 */
#include "contacts/ConfigCont.h"

#include "contacts/ColumnesContactes.h"
#include "core/Ajustos.h"
#include "core/Idioma.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>

namespace vz {

namespace {

const char *const kTitols[] = { "Nom", "Alias", "Empresa", "Càrrec", "Adreça", "C.P.", "Població",
    "Telèfon", "Fax", "Mòbil", "Personal", "Correu", "Web", "Grup" };

} // namespace

TFrConfigCont::TFrConfigCont(const QString &fitxerIni, QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::MSWindowsFixedSizeDialogHint)
    , m_fitxerIni(fitxerIni)
{
    setObjectName(QStringLiteral("FrConfigCont"));
    setWindowTitle(QString::fromUtf8("Configuració Contactes"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    auto *grid = new QGridLayout(this);
    const QList<bool> visibles = Ajustos(m_fitxerIni).llista(ajust::kColumnesContactes);
    for (int i = 0; i < 14; ++i) {
        auto *box = new QCheckBox(QString::fromUtf8(kTitols[i]), this);
        box->setObjectName(QStringLiteral("CB%1").arg(i + 1));
        box->setMinimumWidth(97);
        // Expects the settings list to hold at least fourteen flags.
        box->setChecked(visibles[i]);
        // Row i % 7 and column i / 7: boxes 0..6 fill the first column, 7..13 the second.
        grid->addWidget(box, i % 7, i / 7);
        CB << box;
    }
    // Run before the measuring below, so the size follows the translated title.
    CarregarTextos();
    // Wide enough for its title in the frame's bold caption, with the frame's icon and buttons:
    // the boxes alone left it cut short.
    QFont titol = font();
    titol.setBold(true);
    // E.g. a bold title 200 pixels wide gives 200 * 6 / 5 + 110 = 350; the size is never under 222
    // by 182 nor under the layout's hint.
    const int perTitol = QFontMetrics(titol).horizontalAdvance(windowTitle()) * 6 / 5 + 110;
    setFixedSize(sizeHint().expandedTo(QSize(qMax(222, perTitol), 182)));
}

void TFrConfigCont::CarregarTextos()
{
    // Keys Co0..Co14: t[0] is the title, t[1]..t[14] the box captions.
    const QStringList t
        = llegirTextos(QStringLiteral("ConfigCont"), clausNumerades(QStringLiteral("Co"), 0, 14));
    setWindowTitle(t[0]);
    for (int i = 0; i < 14; ++i)
        CB[i]->setText(t[i + 1]);
}

void TFrConfigCont::done(int result)
{
    QList<bool> visibles;
    for (QCheckBox *box : CB)
        visibles << box->isChecked();
    Ajustos(m_fitxerIni)
        .escriure(ajust::kColumnesContactes)
        .posar(ajust::kColumnesContactes, visibles)
        .desar();
    QDialog::done(result);
}

} // namespace vz
