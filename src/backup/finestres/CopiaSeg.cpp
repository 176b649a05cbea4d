#include "backup/finestres/CopiaSeg.h"

#include "backup/Copia.h"
#include "backup/finestres/CopiaSegCD.h"
#include "backup/finestres/Treball.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/EsperaServidor.h"
#include "data/diari/LiveDay.h"
#include "data/tables/CachedDataset.h"
#include "widgets/Finestres.h"
#include "widgets/ModalSeam.h"

#include <QDir>
#include <QFileDialog>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace vz {

namespace {

QToolButton *botoGran(
    QWidget *parent, const QString &name, const QString &icon, QStyle::StandardPixmap fallback)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setLayoutDirection(Qt::RightToLeft); // the picture on the right of the caption
    b->setIcon(QIcon::fromTheme(icon, parent->style()->standardIcon(fallback)));
    b->setIconSize(QSize(48, 48));
    QFont f(QStringLiteral("Verdana"), 10);
    f.setBold(true);
    b->setFont(f);
    b->setMinimumSize(200, 100);
    return b;
}

// Nothing reaches the database while a restore may replace it: neither the alarm check (a
// notice answered saves a line and reconnects) nor the live day, nor anything else that would
// reconnect. The alarm check comes back as it was.
class PausaRestauracio
{
public:
    explicit PausaRestauracio(TDades &dades)
        : m_dades(dades)
        , m_avisos(dades.Timer1.isActive())
    {
        m_dades.Timer1.stop();
        // This program must not hold the database it is about to replace.
        m_dades.ConAgenda().close();
        m_dades.liveDay().stop();
        m_dades.ConAgenda().bloquejar(true);
    }
    ~PausaRestauracio()
    {
        m_dades.ConAgenda().bloquejar(false);
        if (m_avisos)
            m_dades.Timer1.start();
    }
    PausaRestauracio(const PausaRestauracio &) = delete;
    PausaRestauracio &operator=(const PausaRestauracio &) = delete;

private:
    TDades &m_dades;
    bool m_avisos;
};

} // namespace

TfrCopiaSeg::TfrCopiaSeg(TDades &dades, QWidget *parent)
    : QDialog(parent ? parent : finestraPrincipal())
    , m_dades(dades)
{
    setObjectName(QStringLiteral("frCopiaSeg"));
    setWindowTitle(QStringLiteral("Copia de Seguretat"));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    bFCS = botoGran(
        this, QStringLiteral("bFCS"), QStringLiteral("document-save"), QStyle::SP_DialogSaveButton);
    bFCS->setText(QStringLiteral("Realitzar\ncòpia de\nseguretat"));
    bRCS = botoGran(
        this, QStringLiteral("bRCS"), QStringLiteral("document-revert"), QStyle::SP_BrowserReload);
    bRCS->setText(QStringLiteral("Restaurar\ncopia de\nseguretat"));
    Progres = new QProgressBar(this);
    Progres->setObjectName(QStringLiteral("Progres"));
    Progres->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(bFCS, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(bRCS, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(Progres);
    setFixedSize(277, 292);
    CarregarTextos();
    connect(bFCS, &QToolButton::clicked, this, &TfrCopiaSeg::bFCSClick);
    connect(bRCS, &QToolButton::clicked, this, &TfrCopiaSeg::bRCSClick);
}

TfrCopiaSeg::~TfrCopiaSeg() = default;

void TfrCopiaSeg::CarregarTextos()
{
    const QStringList t
        = llegirTextos(QStringLiteral("CopiaSeg"), clausNumerades(QStringLiteral("CS"), 0, 2));
    setWindowTitle(t.value(0));
    bFCS->setText(textBoto(t.value(1)));
    bRCS->setText(textBoto(t.value(2)));
    Missatges = llegirMissatges(QStringLiteral("CopiaSeg"), 8);
}

void TfrCopiaSeg::activarBotons(bool on)
{
    bFCS->setEnabled(on);
    bRCS->setEnabled(on);
}

void TfrCopiaSeg::bFCSClick()
{
    activarBotons(false);
    if (TFrCopiaSegCD::prepararDirCopies(m_dades.DirAplicacio)) {
        TFrCopiaSegCD *frCopiaSegCD = nullptr;
        ObrirFinestra(frCopiaSegCD, m_dades);
    }
    activarBotons(true);
}

void TfrCopiaSeg::bRCSClick()
{
    activarBotons(false);
    std::optional<ResultatRestaurar> r;
    {
        const PausaRestauracio pausa(m_dades);
        try {
            if (DemanarContinuar(Missatges.value(0))) {
                QFileDialog OD(this);
                OD.setObjectName(QStringLiteral("OD"));
                OD.setOption(QFileDialog::DontUseNativeDialog);
                OD.setFileMode(QFileDialog::ExistingFile);
                OD.setAcceptMode(QFileDialog::AcceptOpen);
                OD.setNameFilter(filtreCopies());
                OD.setDirectory(carpetaCopies());
                if (ModalSeam::exec(OD) == QDialog::Accepted && !OD.selectedFiles().isEmpty())
                    r = restaurarArxiu(OD.selectedFiles().first());
            }
        } catch (const std::exception &e) {
            MissatgeError(Missatges.value(3) + u'\n' + QString::fromUtf8(e.what()));
        }
    }
    // Declined or cancelled: nothing was done, and nothing is said to be.
    if (r)
        informar(*r);
    activarBotons(true);
}

ResultatRestaurar TfrCopiaSeg::restaurarArxiu(const QString &arxiu)
{
    const BaseDades bd = BaseDades::delsAjustos(
        m_dades.FitxerIni, m_dades.usuariBaseDades(), m_dades.contrasenyaBaseDades());
    ResultatRestaurar r;
    vz::Progres progres;
    executarFora(this, Progres, &progres, [&] { r = restaurar(bd, arxiu, &progres); });
    return r;
}

void TfrCopiaSeg::informar(const ResultatRestaurar &r)
{
    QStringList extra;
    if (!r.detall.isEmpty())
        extra << r.detall;
    if (!r.anterior.isEmpty())
        extra << Missatges.value(7).arg(QDir::toNativeSeparators(r.anterior));
    extra << r.avisos;
    auto amb = [&](const QStringList &texts) {
        QStringList all = texts + extra;
        all.removeAll(QString());
        return all.join(u'\n');
    };
    // Refused before the swap: the database is as it was. Refused after it (a server that
    // failed halfway), the old one is somewhere else now, and the text says where.
    const QString res = r.anterior.isEmpty() ? Missatges.value(6) : QString();
    switch (r.resultat) {
    case Restauracio::EnUs:
        MissatgeError(amb({ Missatges.value(1), res }));
        return;
    case Restauracio::Refusada:
        MissatgeError(amb({ Missatges.value(3), res }));
        return;
    case Restauracio::SenseDrets:
        MissatgeError(amb({ Missatges.value(5), res }));
        return;
    case Restauracio::Feta:
        break;
    }
    if (reconnectar(extra.join(u'\n')))
        MissatgeAtencio(amb({ Missatges.value(4) }));
}

bool TfrCopiaSeg::reconnectar(const QString &detall)
{
    try {
        Connexio *con = &m_dades.ConAgenda();
        executarAmbEspera(*con, [con] { con->attachment(); });
    } catch (const std::exception &e) {
        MissatgeError(detall.isEmpty() ? Missatges.value(2) : Missatges.value(2) + u'\n' + detall);
        m_dades.demanarCarpeta(QString::fromUtf8(e.what()));
        return false;
    }
    m_dades.sdVisUs->open();
    return true;
}

} // namespace vz
