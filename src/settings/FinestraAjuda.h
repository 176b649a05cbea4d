#pragma once
// The help window: the pages of the active help file with their contents, index and search.

#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>

class QHelpEngine;
class QLabel;
class QSplitter;
class QTabWidget;

namespace vz {

// Reads the pages and their pictures out of the help file.
class TVisorAjuda : public QTextBrowser
{
public:
    TVisorAjuda(QHelpEngine *motor, QWidget *parent);
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QHelpEngine *m_motor;
};

class TfrAjuda : public QDialog
{
    Q_OBJECT
public:
    // Opens at the page of the first of `llocs` (object names) that has one, else at the start.
    TfrAjuda(const QString &fitxerAjuda, const QStringList &llocs, QWidget *parent = nullptr);
    ~TfrAjuda() override;

    // The active help file of the program folder.
    static QString fitxerActiu();
    // What F1 and the side bar's help button call: the window, modally, over the active one.
    static void obrir(const QStringList &llocs);

    QTabWidget *Pestanyes = nullptr; // contents, index, search
    TVisorAjuda *Visor = nullptr;
    QLabel *Avis = nullptr; // shown instead of the pages when the file cannot be used
    QHelpEngine *motor() const { return m_motor; }

    bool teDocumentacio() const { return !m_espai.isEmpty(); }
    // The search finds pages once the indexer, started with the window, is done.
    bool indexada() const { return m_indexada; }
    QUrl pagina(const QStringList &llocs) const;
    QUrl paginaActual() const;
    void mostrar(const QUrl &url);

private:
    void CarregarTextos();
    void crearControls();
    void marcarAlContingut(); // the page shown, current in the contents

    QTemporaryDir m_dirColleccio; // the engine's collection: ours alone, gone with the window
    QHelpEngine *m_motor = nullptr;
    QString m_espai; // namespace of the help file
    QStringList m_textos;
    bool m_indexada = false;
};

} // namespace vz
