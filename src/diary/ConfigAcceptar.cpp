// Acceptance of the schedule window: the settings and the hours file change together or not
// at all.

#include "diary/Config.h"

#include "core/Ajustos.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/tables/LocalTable.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace vz {

namespace {

// The texts a group holds now, to put back when a later step of the acceptance fails.
template <std::size_t N> struct Copia
{
    const Ajustos &ajustos;
    const std::array<Clau<int>, N> &claus;
    std::optional<QStringList> valors;

    Copia(const Ajustos &a, const std::array<Clau<int>, N> &c)
        : ajustos(a)
        , claus(c)
        , valors(a.textos(c))
    { }
    void restaurar() const
    {
        if (!valors)
            return;
        Ajustos::Escriptura escriptura = ajustos.escriure(claus);
        for (std::size_t i = 0; i < N; ++i)
            escriptura.posarText(claus[i], valors->value(qsizetype(i)));
        escriptura.desar();
    }
};

} // namespace

std::optional<QTime> TfrConfig::horaDeLinia(const QString &line)
{
    const QString text = line.trimmed();
    for (const char *format : { "H:mm", "H:mm:ss" }) {
        const QTime t = QTime::fromString(text, QLatin1String(format));
        if (t.isValid())
            return t;
    }
    return std::nullopt;
}

std::array<int, 5> TfrConfig::descansos() const
{
    const auto [h1, h2, h3, h4] = hores();
    const std::array<int, 5> inici { 0, h1, h2, h3, h4 };
    const std::array<int, 5> k = passos();
    std::array<int, 5> d {};
    for (int i = 0; i < 5; ++i)
        d[i] = k[i] == 0 ? inici[i] : -1;
    return d;
}

void TfrConfig::AcceptarExecute()
{
    // Every line is checked before anything is written. Blank lines are left out.
    QList<QTime> franges;
    for (QTextBlock b = LHores->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().trimmed().isEmpty())
            continue;
        const std::optional<QTime> hora = horaDeLinia(b.text());
        if (!hora) {
            QTextCursor cursor(b);
            cursor.select(QTextCursor::LineUnderCursor);
            LHores->setTextCursor(cursor);
            LHores->setFocus();
            const QString text = Missatges.value(1);
            MissatgeError(
                text.contains(QLatin1String("%1")) ? text.arg(b.text()) : text + b.text());
            return;
        }
        franges.append(*hora);
    }
    if (!desar(franges))
        return;

    // A box left without a choice changes nothing: the check runs on as it ran.
    const int avis = CBAvis->currentIndex();
    if (avis >= 0) {
        m_dades.SenseAvisos = avis == 0;
        if (avis > 0) {
            m_dades.Timer1.setInterval(avis * 300000);
            m_dades.Timer1.start();
        } else {
            m_dades.Timer1.stop(); // "No avisar"
        }
    }
    accept();
}

bool TfrConfig::desar(const QList<QTime> &franges)
{
    const Ajustos ajustos(m_dades.FitxerIni);
    const Copia horari(ajustos, ajust::kHorari);
    const Copia descans(ajustos, ajust::kDescans);

    // A box without a choice keeps the stored value.
    Ajustos::Escriptura escriptura = ajustos.escriure(ajust::kHorari);
    const auto boxes = caixesHorari();
    static_assert(boxes.size() == ajust::kHorari.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i]->currentIndex() >= 0)
            escriptura.posar(ajust::kHorari[i], boxes[i]->currentIndex());
    }
    if (!escriptura.desar())
        return false;
    const std::array<int, 5> breaks = descansos();
    if (!ajustos.escriure(ajust::kDescans)
             .posar(ajust::kDescans, QList<int>(breaks.begin(), breaks.end()))
             .desar()) {
        horari.restaurar();
        return false;
    }

    // With zero or one line the old hours file stays.
    if (franges.size() <= 1)
        return true;
    try {
        csHores->createEmpty();
        for (const QTime &t : franges)
            csHores->append({ t });
        QDir().mkpath(m_dades.DirDades);
        csHores->save();
        csHores->close();
    } catch (const LocalTableError &) {
        csHores->close();
        horari.restaurar();
        descans.restaurar();
        MissatgeError(
            textIntern(TextIntern::ErrorAcces) + QDir::toNativeSeparators(csHores->fileName()));
        return false;
    }
    return true;
}

void TfrConfig::crearHoresSiFalten(TDades &dades)
{
    if (QFile::exists(dades.FitxerHores))
        return;
    TfrConfig config(dades);
    config.Hores1Change();
    config.csHores->createEmpty();
    for (const QString &line : config.LHores->toPlainText().split(QLatin1Char('\n'))) {
        if (const auto hora = horaDeLinia(line))
            config.csHores->append({ *hora });
    }
    try {
        QDir().mkpath(dades.DirDades);
        config.csHores->save();
    } catch (const LocalTableError &) {
        // Not fatal: the day then shows only its stored lines until the schedule is accepted.
    }
    config.csHores->close();
}

} // namespace vz
