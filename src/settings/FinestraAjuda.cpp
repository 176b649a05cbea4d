/*
 * Shows a compiled help file in a dialog. The constructor registers the file in a collection kept
 * in a temporary folder, builds contents, index and search tabs beside a text browser, and opens
 * the page of the first given identifier that has one. Contents clicks, index picks and search
 * results all go through mostrar, which sets the browser's source and then selects the matching
 * entry in the contents. The browser reads qthelp pages and their pictures through the same
 * engine. The search index is rebuilt each time the window opens, and the destructor stops
 * indexing and deletes the engine before the temporary folder is removed.
 */
#include "settings/FinestraAjuda.h"

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "widgets/Finestres.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vz {

TVisorAjuda::TVisorAjuda(QHelpEngine *motor, QWidget *parent)
    : QTextBrowser(parent)
    , m_motor(motor)
{ }

QVariant TVisorAjuda::loadResource(int type, const QUrl &name)
{
    // qthelp URLs exist only inside the help engine's data, so they are read from it; any other
    // scheme falls back to QTextBrowser's own loading.
    if (name.scheme() == QLatin1String("qthelp"))
        return m_motor->fileData(name);
    return QTextBrowser::loadResource(type, name);
}

TfrAjuda::TfrAjuda(const QString &fitxerAjuda, const QStringList &llocs, QWidget *parent)
    : QDialog(parent
            ? parent
            : (QApplication::activeWindow() ? QApplication::activeWindow() : finestraPrincipal()))
{
    setObjectName(QStringLiteral("frAjuda"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    CarregarTextos();

    // The collection file sits in the temporary folder, so each window starts from an empty
    // collection; it is not read-only so that setupData can create it and registerDocumentation
    // can write to it.
    m_motor = new QHelpEngine(m_dirColleccio.filePath(QStringLiteral("ajuda.qhc")), this);
    m_motor->setReadOnly(false);
    // If the temporary folder could not be made, setup fails or the file is missing, m_espai stays
    // empty and teDocumentacio is false.
    if (m_dirColleccio.isValid() && m_motor->setupData() && QFileInfo::exists(fitxerAjuda)) {
        const QString espai = QHelpEngineCore::namespaceName(fitxerAjuda);
        if (!espai.isEmpty() && m_motor->registerDocumentation(fitxerAjuda))
            m_espai = espai;
    }
    // crearControls reads teDocumentacio to show or hide Avis, so it must run after registration.
    crearControls();
    if (teDocumentacio()) {
        mostrar(pagina(llocs));
        // m_indexada becomes true only when indexing finishes, so the search finds nothing until
        // then.
        connect(m_motor->searchEngine(), &QHelpSearchEngine::indexingFinished, this,
            [this] { m_indexada = true; });
        m_motor->searchEngine()->reindexDocumentation();
    } else {
        // m_textos[5] holds a %1 that is filled with the help file's path in native separators.
        Avis->setText(m_textos[5].arg(QDir::toNativeSeparators(fitxerAjuda)));
    }
}

TfrAjuda::~TfrAjuda()
{
    // The indexer runs on a thread of its own and must be done before its folder goes.
    m_motor->searchEngine()->cancelIndexing();
    // Deleted here and not left to QObject's cleanup of children, which runs only after
    // m_dirColleccio has already removed the folder that holds the engine's collection.
    delete m_motor;
    m_motor = nullptr;
}

QString TfrAjuda::fitxerActiu()
{
    return dirAplicacio() + QStringLiteral("Zivera300.qch");
}

void TfrAjuda::obrir(const QStringList &llocs)
{
    TfrAjuda *frAjuda = nullptr;
    ObrirFinestra(frAjuda, fitxerActiu(), llocs);
}

void TfrAjuda::CarregarTextos()
{
    // The code uses m_textos[0] to m_textos[5]: the title, the three tab captions, the index
    // filter's placeholder and the missing-file notice.
    m_textos = llegirTextos(QStringLiteral("Ajuda"), clausNumerades(QStringLiteral("Aj"), 0, 5));
    setWindowTitle(m_textos[0]);
}

void TfrAjuda::crearControls()
{
    Pestanyes = new QTabWidget(this);
    Pestanyes->setObjectName(QStringLiteral("Pestanyes"));
    Visor = new TVisorAjuda(m_motor, this);
    Visor->setObjectName(QStringLiteral("Visor"));
    Avis = new QLabel(this);
    Avis->setObjectName(QStringLiteral("Avis"));
    Avis->setWordWrap(true);
    Avis->setVisible(!teDocumentacio());

    // The engine creates the contents and index widgets; addTab reparents them into the tab
    // widget.
    QHelpContentWidget *contingut = m_motor->contentWidget();
    Pestanyes->addTab(contingut, m_textos[1]);

    auto *index = new QWidget(Pestanyes);
    auto *filtre = new QLineEdit(index);
    filtre->setObjectName(QStringLiteral("FiltreIndex"));
    filtre->setPlaceholderText(m_textos[4]);
    QHelpIndexWidget *llista = m_motor->indexWidget();
    auto *vIndex = new QVBoxLayout(index);
    vIndex->setContentsMargins(0, 0, 0, 0);
    vIndex->addWidget(filtre);
    vIndex->addWidget(llista);
    Pestanyes->addTab(index, m_textos[2]);

    auto *cerca = new QWidget(Pestanyes);
    QHelpSearchEngine *motorCerca = m_motor->searchEngine();
    auto *vCerca = new QVBoxLayout(cerca);
    vCerca->setContentsMargins(0, 0, 0, 0);
    vCerca->addWidget(motorCerca->queryWidget());
    vCerca->addWidget(motorCerca->resultWidget(), 1);
    Pestanyes->addTab(cerca, m_textos[3]);

    connect(contingut, &QHelpContentWidget::linkActivated, this, &TfrAjuda::mostrar);
    // The contents are read on a thread of the engine: open them whole once they are there.
    connect(
        m_motor->contentModel(), &QHelpContentModel::contentsCreated, contingut, [this, contingut] {
            contingut->expandAll();
            // mostrar may have run before the model existed and found no entry then, so the shown
            // page is selected again once the contents are there.
            marcarAlContingut();
        });
    connect(filtre, &QLineEdit::textChanged, llista,
        [llista](const QString &text) { llista->filterIndices(text); });
    connect(filtre, &QLineEdit::returnPressed, llista, &QHelpIndexWidget::activateCurrentItem);
    connect(llista, &QHelpIndexWidget::documentActivated, this,
        [this](const QHelpLink &link) { mostrar(link.url); });
    // A keyword may lead to several documents; only the first is shown.
    connect(
        llista, &QHelpIndexWidget::documentsActivated, this, [this](const QList<QHelpLink> &links) {
            if (!links.isEmpty())
                mostrar(links.first().url);
        });
    // The query widget only announces the search; the engine searches with what was typed in it.
    connect(motorCerca->queryWidget(), &QHelpSearchQueryWidget::search, motorCerca,
        [motorCerca] { motorCerca->search(motorCerca->queryWidget()->searchInput()); });
    connect(motorCerca->resultWidget(), &QHelpSearchResultWidget::requestShowLink, this,
        &TfrAjuda::mostrar);

    auto *divisor = new QSplitter(this);
    divisor->addWidget(Pestanyes);
    auto *dreta = new QWidget(divisor);
    auto *vDreta = new QVBoxLayout(dreta);
    vDreta->setContentsMargins(0, 0, 0, 0);
    vDreta->addWidget(Avis);
    vDreta->addWidget(Visor, 1);
    divisor->addWidget(dreta);
    // Extra width goes to the page side; the 260 and 640 start sizes add up to 900, the width the
    // window is given below.
    divisor->setStretchFactor(1, 1);
    divisor->setSizes({ 260, 640 });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(divisor);
    resize(900, 640);
}

QUrl TfrAjuda::pagina(const QStringList &llocs) const
{
    // Identifiers are tried in order: with llocs {"frA", "frB"} and only frB in the help, the
    // first document of frB is returned.
    for (const QString &lloc : llocs) {
        const QList<QHelpLink> docs = m_motor->documentsForIdentifier(lloc);
        if (!docs.isEmpty())
            return docs.first().url;
    }
    // If the list is empty or nothing matched, this falls back to the start page under the
    // registered namespace.
    return QUrl(QStringLiteral("qthelp://%1/doc/index.html").arg(m_espai));
}

QUrl TfrAjuda::paginaActual() const
{
    return Visor->source();
}

void TfrAjuda::mostrar(const QUrl &url)
{
    Visor->setSource(url);
    marcarAlContingut();
}

void TfrAjuda::marcarAlContingut()
{
    QHelpContentWidget *contingut = m_motor->contentWidget();
    QUrl page = Visor->source();
    // The URL is compared without its anchor, so page.html#part still finds the entry of
    // page.html; with no entry the selection stays as it was.
    page.setFragment({});
    const QModelIndex at = contingut->indexOf(page);
    if (at.isValid())
        contingut->setCurrentIndex(at);
}

} // namespace vz
