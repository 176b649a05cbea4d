#pragma once
// The address books: the shared one (owner 0) and the personal one of the user whose diary is
// shown. One window serves both; only the owner of the rows and the proposed file name differ.
// Groups are common to both books.

#include <QColor>
#include <QDialog>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QTableView;
class QToolBar;
class QWidget;

namespace vz {

class CachedDataset;
class ContactsModel;
class TPanelGrups;

class ContactsWindow : public QDialog
{
    Q_OBJECT
public:
    ~ContactsWindow() override;

    QToolBar *ToolBar1 = nullptr;
    QAction *Nou = nullptr;
    QAction *Borrar = nullptr;
    QAction *Correu = nullptr;
    QAction *CorreuGrup = nullptr;
    QAction *Config = nullptr;
    QAction *Exportar = nullptr;
    QAction *Importar = nullptr;
    QAction *ExportarVCard = nullptr;
    QAction *ImportarVCard = nullptr;
    QAction *Sortir = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Label15 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    TPanelGrups *Panel2 = nullptr; // groups
    QTableView *DBGrid1 = nullptr; // contacts
    ContactsModel *dsCont = nullptr;

    QStringList LExp; // line buffer of the group e-mail, export and import
    QStringList Missatges; // "Text0", "Text1", "Text2", "Text16".."Text19", then the rest
    QColor ColorCN;

    int propietari() const { return m_propietari; }
    // Where the group e-mail's address list is written; the program's Temp folder by default.
    static void setDirMails(const QString &folder);

    void NouExecute();
    void BorrarExecute();
    void SortirExecute();
    void CorreuExecute();
    void CorreuGrupExecute();
    void ConfigExecute();
    void ExportarExecute();
    void ImportarExecute();
    void ExportarVCardExecute(); // ContactesVCard.cpp
    void ImportarVCardExecute();
    void ComboBox1Change();
    void DBGrid1Enter();
    void DBGrid1Exit();
    bool HiHaCanvis() const;
    void AplicarColumnes();

    // The contact grid's current row, -1 when none.
    int filaActual() const;

    // Rows of the import stored per transaction: each commit waits for the disc.
    static constexpr int kLotImportacio = 10000;
    // An import of more rows shows a progress dialog that can stop it.
    static constexpr int kImportacioLlarga = 2000;
    // Rows read when the book opens; the rest as the grid scrolls to them.
    static constexpr int kFilesPerLectura = 200;

public slots:
    void done(int result) override; // FormCloseQuery, then FormClose

protected:
    ContactsWindow(int propietari, const QString &fitxerProposat, QWidget *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void crearControls();
    void crearGraellaContactes();
    void CarregarTextos();
    void AplicarColors();
    void obrirContactes(int ordre); // an item of ComboBox1
    void refrescarContactes();
    void focusCanviat(QWidget *abans, QWidget *ara);
    void filaCanviada(int anterior);
    void afegirFilaGraella();
    void textRefusat(const QModelIndex &index, const QString &text, qsizetype at);
    bool senseNom() const; // the row being typed has no name (a new untouched row aside)
    bool nomRefusat(); // senseNom, said, and the name cell opened again
    int columnaActual() const; // the current cell's column, else the first one shown
    void importar(const QString &fitxer);
    void importarVCard(const QString &fitxer);
    void exportar(
        const QString &fitxer, const std::function<QByteArray(const QList<QStringList> &)> &format);
    // A contact of a file that passed the checks: where it was (a line, or a card and its
    // name), its values by field and its group's name.
    struct FilaImportada
    {
        QVariantList valors;
        int linia;
        QString grup;
        QString nom; // a card's name
        bool targeta = false; // a card of a vCard file, not a line of a contact file
    };
    QString comprovarValors(
        const QStringList &valors, QVariantList &fila, const QString &textLlargada) const;
    QString lloc(const FilaImportada &f, const QString &motiu) const;
    void desarImportats(
        QList<FilaImportada> candidates, QStringList rebutjades, const QString &textRebutjades);
    int correuGrupAdreces(QStringList &adreces);
    QString textImportats(int n) const;
    void seleccionarCodi(const QVariant &codi);
    bool escriureMails();

    CachedDataset &m_cont;
    CachedDataset &m_grup;
    int m_propietari;
    QString m_fitxerProposat;
    int m_filaNova = -1; // a row added in the grid and not yet typed in
    bool m_dinsContactes = false;
    bool m_dinsGrups = false;
    QStringList m_titolsCamps; // the file's fourteen fields as the user reads them
};

// The shared address book (F8).
class TfrContactes3 : public ContactsWindow
{
    Q_OBJECT
public:
    explicit TfrContactes3(QWidget *parent = nullptr);
};

// The personal address book of the user whose diary is shown (F9).
class TfrContactesPersonal : public ContactsWindow
{
    Q_OBJECT
public:
    explicit TfrContactesPersonal(QWidget *parent = nullptr);
};

} // namespace vz
