#include "users/Acces.h"

#include "core/Ajustos.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/PasswordHash.h"
#include "data/diari/Historial.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "users/ClauNova.h"
#include "users/Entorn.h"
#include "users/ReglesAcces.h"
#include "widgets/EnterTabConv.h"
#include "widgets/Icones.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace vz {

namespace {

// Longer than the 10 characters of the old plain-text column: a hash holds any length.
constexpr int kLlargadaContrasenya = 64;

Ajustos ajustos()
{
    return Ajustos(fitxerAjustos(Dades()->DirAplicacio));
}

} // namespace

TfrAcces::TfrAcces(QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::MSWindowsFixedSizeDialogHint)
    , m_recordada(Dades()->DirAplicacio)
{
    setObjectName(QStringLiteral("frAcces"));
    setWindowTitle(QString::fromUtf8("Accés d'usuaris"));

    Label1 = new QLabel(QStringLiteral("Usuari"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    DBL = new QComboBox(this);
    DBL->setObjectName(QStringLiteral("DBL"));
    DBL->setMaxVisibleItems(15);
    Label2 = new QLabel(QStringLiteral("Password"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setMaxLength(kLlargadaContrasenya);
    CheckBox1 = new QCheckBox(QStringLiteral("Recordar contrasenya"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setLayoutDirection(Qt::RightToLeft); // the text left of the box
    Button1 = new QPushButton(
        iconaTema(QStringLiteral("object-select")), QStringLiteral("Acceptar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(
        iconaTema(QStringLiteral("application-exit")), QStringLiteral("Sortir"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    Label1->setBuddy(DBL);
    Label2->setBuddy(Edit1);
    EnterTabConv1 = new TEnterTabConv(this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(DBL);
    layout->addWidget(Label2);
    layout->addWidget(Edit1);
    layout->addWidget(CheckBox1);
    layout->addSpacing(6);
    auto *botons = new QHBoxLayout;
    botons->addWidget(Button1);
    botons->addWidget(Button2);
    layout->addLayout(botons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button1, &QPushButton::clicked, this, &TfrAcces::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrAcces::Button2Click);

    const auto ini = ajustos().valors(ajust::Usuari, ajust::Record);
    const QString usuari = std::get<0>(ini);
    const bool record = std::get<1>(ini);
    CarregarTextos();

    if (Dades()->ComptesPersonals) {
        // Read as the list's account before anyone logged in: names only.
        for (const TDades::EntradaLlista &e : std::as_const(Dades()->LlistaAcces))
            DBL->addItem(e.nom);
        const int fila = DBL->findText(usuari);
        DBL->setCurrentIndex(fila >= 0 ? fila : (DBL->count() > 0 ? 0 : -1));
    } else {
        CachedDataset &usuaris = *Dades()->sdUsuaris;
        try {
            usuaris.open();
        } catch (const std::exception &e) {
            MissatgeErrorBD(e);
        }
        DBL->setModel(&usuaris);
        DBL->setModelColumn(qMax(0, usuaris.fieldIndex(QStringLiteral("Nom"))));
        const int fila = usuaris.isOpen() ? usuaris.locate(QStringLiteral("Nom"), usuari) : -1;
        DBL->setCurrentIndex(fila >= 0 ? fila : (usuaris.rowCount() > 0 ? 0 : -1));
    }

    // The settings' "Psswrd" is never read: a password found there is wiped at the next close.
    CheckBox1->setChecked(record);
    if (record && !usuari.isEmpty()) {
        m_usuariRecordat = usuari;
        m_llegint = true;
        m_recordada.llegir(usuari, this, [this, usuari](const QString &contrasenya) {
            m_llegint = false;
            if (!contrasenya.isEmpty() && CheckBox1->isChecked() && Edit1->text().isEmpty()
                && DBL->currentText() == usuari && !m_tancat)
                Edit1->setText(contrasenya);
        });
    }
    if (DBL->currentIndex() >= 0)
        Edit1->setFocus();
}

void TfrAcces::CarregarTextos()
{
    const QStringList t
        = llegirTextos(QStringLiteral("Acces"), clausNumerades(QStringLiteral("Ac"), 0, 5));
    setWindowTitle(t[0]);
    // The window is as wide as its controls; the frame cuts a longer title. Room for the title
    // in a bold caption font plus the frame's icon and buttons.
    QFont titol = font();
    titol.setBold(true);
    const QMargins marges = layout() ? layout()->contentsMargins() : QMargins();
    DBL->setMinimumWidth(
        QFontMetrics(titol).horizontalAdvance(t[0]) * 6 / 5 + 110 - marges.left() - marges.right());
    Label1->setText(t[1]);
    Label2->setText(t[2]);
    CheckBox1->setText(t[3]);
    Button1->setText(t[4]);
    Button2->setText(t[5]);
}

void TfrAcces::Button1Click()
{
    if (m_comprovant || m_tancat)
        return;
    TDades &d = *Dades();
    if (d.ComptesPersonals) {
        Triat triat;
        const int fila = DBL->currentIndex();
        if (fila >= 0 && fila < d.LlistaAcces.size()) {
            const TDades::EntradaLlista &e = d.LlistaAcces.at(fila);
            triat.fila = fila;
            triat.codi = e.codi;
            triat.ip = e.ip;
            triat.compte = e.compte;
        }
        acceptarComPersona(triat, Edit1->text());
        return;
    }
    const CachedDataset &usuaris = *d.sdUsuaris;
    Triat triat;
    triat.fila = usuaris.isOpen() ? DBL->currentIndex() : -1;
    if (triat.fila >= 0 && triat.fila < usuaris.rowCount()) {
        triat.codi = usuaris.value(triat.fila, QStringLiteral("Codi")).toInt();
        triat.nivell = usuaris.value(triat.fila, QStringLiteral("Nivell")).toInt();
        triat.altres = usuaris.value(triat.fila, QStringLiteral("altres")).toInt();
        triat.ip = usuaris.value(triat.fila, QStringLiteral("ip")).toString();
        triat.hash = usuaris.value(triat.fila, QStringLiteral("Pass")).toString();
    } else {
        triat.fila = -1;
    }

    habilitar(false);

    const QString contrasenya = Edit1->text();
    QPointer<TfrAcces> finestra(this);
    QThreadPool::globalInstance()->start([finestra, triat, contrasenya] {
        bool bona = false;
        QString nouHash;
        try {
            bona = triat.fila >= 0 && verifyPassword(triat.hash, contrasenya);
            if (bona && passwordNeedsRehash(triat.hash))
                nouHash = hashPassword(contrasenya);
        } catch (const std::exception &) {
            bona = false;
        }
        QMetaObject::invokeMethod(
            qApp,
            [finestra, triat, bona, nouHash] {
                if (finestra)
                    finestra->acabarAcceptar(triat, bona, nouHash);
            },
            Qt::QueuedConnection);
    });
}

void TfrAcces::habilitar(bool on)
{
    m_comprovant = !on;
    for (QWidget *w : { static_cast<QWidget *>(DBL), static_cast<QWidget *>(Edit1),
             static_cast<QWidget *>(CheckBox1), static_cast<QWidget *>(Button1),
             static_cast<QWidget *>(Button2) })
        w->setEnabled(on);
}

// The person's own account: the server takes the password and says who he is and at which
// level; nothing about the password is compared here.
void TfrAcces::acceptarComPersona(Triat triat, const QString &contrasenya)
{
    TDades &d = *Dades();
    if (triat.fila < 0 || triat.compte.isEmpty() || contrasenya.isEmpty()) {
        acabarAcceptar(triat, false, {});
        return;
    }
    habilitar(false);
    // Another person's login ("Registrar"): the session before lets go of its attachment.
    d.tancarSessio();
    QPointer<TfrAcces> finestra(this);
    QThreadPool::globalInstance()->start([finestra, triat, contrasenya] {
        Triat entrat = triat;
        bool bona = false;
        std::exception_ptr error;
        try {
            const TDades::Persona p = Dades()->EntrarCom(triat.compte, contrasenya);
            // No row: his account, but not from this computer (or no user any more).
            bona = p.codi == triat.codi;
            entrat.nivell = p.nivell;
            entrat.altres = p.altres;
        } catch (const fb::DbError &e) {
            if (classificar(e) != ErrorBD::AccesRefusat)
                error = std::current_exception();
        } catch (const std::exception &) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            qApp,
            [finestra, entrat, bona, error] {
                if (!finestra)
                    return;
                if (error) {
                    // Not an answer about the password: said, and the window stays to try again.
                    finestra->habilitar(true);
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception &e) {
                        MissatgeErrorBD(e);
                    }
                    return;
                }
                finestra->acabarAcceptar(entrat, bona, {});
            },
            Qt::QueuedConnection);
    });
}

bool TfrAcces::clauPropia()
{
    bool provisional = false;
    try {
        provisional = Dades()->TeClauProvisional();
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
        return false;
    }
    if (!provisional)
        return true;
    if (!canviarClauPropia(true))
        return false;
    // What the window remembers is the password that opens the session now.
    Edit1->setText(Dades()->ConAgenda().parametres().password);
    return true;
}

void TfrAcces::acabarAcceptar(const Triat &triat, bool contrasenyaBona, const QString &nouHash)
{
    m_comprovant = false;
    if (m_tancat)
        return;
    TDades &d = *Dades();
    bool ok = contrasenyaBona;
    if (d.UsuariActiu != -1 && triat.altres > d.VisibilitatActiva)
        ok = false;
    if (!equipAdmes(triat.ip, d.IpLocal, d.NomEquip, d.NivellActiu))
        ok = false;
    if (triat.fila < 0)
        ok = false;
    if (triat.fila >= 0 && d.UsuariActiu == -1) {
        d.UsuariActiu = triat.codi;
        d.NivellActiu = triat.nivell;
        d.VisibilitatActiva = triat.altres;
    }
    if (!ok) {
        // A refused login ends the program before anything of that user's diary is read or
        // shown: no day book, no comment notice, no alarm check.
        AcabarPrograma();
        done(QDialog::Accepted);
        return;
    }
    // The conversion's one-time password opens no session: a password of his own first.
    if (d.ComptesPersonals && !clauPropia()) {
        AcabarPrograma();
        done(QDialog::Accepted);
        return;
    }
    m_entrat = true;
    // The shared account's password opens nothing for this desktop any more: it leaves the
    // settings (silently kept where the file cannot be written).
    if (d.ComptesPersonals && !Ajustos(d.FitxerIni).text(ajust::ClauBD).isEmpty())
        Ajustos(d.FitxerIni).escriure(ajust::ClauBD).posar(ajust::ClauBD, QString()).desar();
    // Whoever proved his password last is the one at the desk: his saves carry his name.
    d.identificarAutor(triat.codi);
    // A person's account may not delete history: on a server of personal accounts the
    // server's own job prunes it (vuzeda-db prune-history).
    if (triat.nivell == 10 && !d.ComptesPersonals)
        podarEnSegonPla(d);
    if (!d.Timer1.isActive() && !d.SenseAvisos)
        d.Timer1.start();
    obrirVisibles(triat);
    d.UsuariVist = triat.codi;
    if (d.UsuariActiu != 0)
        carregarDia();
    if (!nouHash.isEmpty())
        desarNouHash(triat, nouHash);
    done(QDialog::Accepted);
}

void TfrAcces::obrirVisibles(const Triat &triat)
{
    const RangNivells rang = rangVisible(triat.codi, triat.nivell);
    try {
        Dades()->ObrirVisibles(rang.de, rang.fins);
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
    }
}

void TfrAcces::carregarDia()
{
    TDades &d = *Dades();
    try {
        d.CarregarDia();
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
        return;
    }
    const LocalTable &comentaris = *d.csComentaris;
    if (!comentaris.isOpen() || comentaris.rowCount() == 0)
        return;
    if (comentaris.value(0, QStringLiteral("Avis1")).toBool()) {
        mostrarAvisComentari(comentaris.value(0, QStringLiteral("Com1")).toString()
            + QStringLiteral("\r\n") + comentaris.value(0, QStringLiteral("Com2")).toString());
    }
}

void TfrAcces::desarNouHash(const Triat &triat, const QString &nouHash)
{
    CachedDataset &usuaris = *Dades()->sdUsuaris;
    if (!usuaris.isOpen() || triat.fila >= usuaris.rowCount())
        return;
    try {
        usuaris.setValue(triat.fila, QStringLiteral("Pass"), nouHash);
        usuaris.post();
        usuaris.applyUpdates(); // a refusal is reported by the reconcile handler
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
    }
}

void TfrAcces::Button2Click()
{
    if (m_comprovant || m_tancat)
        return;
    AcabarPrograma();
    done(QDialog::Rejected);
}

void TfrAcces::reject()
{ }

void TfrAcces::done(int result)
{
    if (!m_tancat) {
        m_tancat = true;
        FormClose();
    }
    QDialog::done(result);
}

void TfrAcces::FormClose()
{
    const QString nom = DBL->currentIndex() >= 0 ? DBL->currentText() : QString();
    const bool recordar = CheckBox1->isChecked() && !Edit1->text().isEmpty();
    ajustos()
        .escriure(ajust::Usuari)
        .posar(ajust::Usuari, nom)
        .posar(ajust::Psswrd, QString())
        .posar(ajust::Record, recordar)
        .desar();
    // Only a password that just opened a session is worth remembering.
    if (m_entrat)
        recordarContrasenya(recordar ? nom : QString());

    Dades()->sdUsuaris->close();
    if (Dades()->UsuariActiu == -1)
        AcabarPrograma();
}

// The store holds at most the password of the user the settings remember.
void TfrAcces::recordarContrasenya(const QString &nom)
{
    if (!nom.isEmpty())
        m_recordada.desar(nom, Edit1->text());
    if (!m_usuariRecordat.isEmpty() && m_usuariRecordat != nom)
        m_recordada.oblidar(m_usuariRecordat);
}

} // namespace vz
