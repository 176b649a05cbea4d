// The daily view's steps and event handlers.

#include "core/Clock.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/tables/LocalTable.h"
#include "diary/Diari.h"
#include "diary/DiariCalendari.h"
#include "diary/DiariGraella.h"
#include "diary/DiariLinia.h"
#include "widgets/ModalSeam.h"

#include <QColorDialog>
#include <QLineEdit>

#include <algorithm>

namespace vz {

namespace {

// Ten blanks and "<<", three times.
const QString kFletxes = QStringLiteral("          <<          <<          <<");

} // namespace

void TfrmDiari::Mostrar()
{
    // A line or comment being typed belongs to the day loaded before this one.
    if (isVisible())
        publicarTot();
    CarregarTextos();
    LlegirDescansos();
    carregar();
    MostrarDia();
    AplicarColors();
    DBCtrlGrid1->setFilaActual(0);
    show();
    raise();
    Calendari->esborrarEsdeveniments();
    Calendari->afegirEsdeveniment(currentDate());
    bAvuiClick();
}

void TfrmDiari::recarregar()
{
    // Nothing is loaded without a user.
    if (!m_dades->csDiari->isOpen() || !publicarTot())
        return;
    LlegirDescansos();
    carregar();
    DBCtrlGrid1->viewport()->update();
}

void TfrmDiari::Amagar()
{
    hide();
}

void TfrmDiari::carregar()
{
    try {
        m_dades->CarregarDia();
    } catch (const std::exception &e) {
        informarError(e);
    }
    // The day the tables hold, not always the one asked for (a failure, or a note not saved
    // that the user stayed with).
    Calendari->setDataSeleccionada(m_dades->DiaActiu);
    DBCtrlGrid1->recuperarFila();
    MostrarDia();
    mostrarUsuari();
}

void TfrmDiari::enfocarLinia()
{
    // A day just loaded has no line chosen yet: its current line is the first.
    if (!DBCtrlGrid1->editorActual() && DBCtrlGrid1->model()
        && DBCtrlGrid1->model()->rowCount() > 0)
        DBCtrlGrid1->setFilaActual(std::max(0, DBCtrlGrid1->filaActual()));
    if (TPanellLinia *editor = DBCtrlGrid1->editorActual())
        editor->DBEdit2->setFocus(Qt::OtherFocusReason);
    else
        DBCtrlGrid1->setFocus(Qt::OtherFocusReason);
}

void TfrmDiari::publicarEdicio()
{
    publicarTot();
}

bool TfrmDiari::publicarTot()
{
    try {
        DBCtrlGrid1->publicar();
        LocalTable &com = *m_dades->csComentaris;
        if (com.isEditing()) {
            DBEdit1->setModified(false);
            com.post();
        }
        return true;
    } catch (const std::exception &e) {
        informarError(e);
        return false;
    }
}

void TfrmDiari::bAvuiClick()
{
    // The button takes no focus, so a comment being typed has not been left: store it first.
    if (!publicarTot())
        return;
    const QDate today = currentDate();
    any = today.year();
    mes = today.month();
    dia = today.day();
    Calendari->setData(any, mes, dia);
    m_dades->DiaActiu = today;
    carregar();
}

void TfrmDiari::CalendariDaySelect(const QDate &date)
{
    // The line (or comment) being typed belongs to the day it was typed on.
    try {
        DBCtrlGrid1->publicar();
        if (m_dades->csComentaris->isEditing()) {
            DBEdit1->setModified(false);
            m_dades->csComentaris->post();
        }
    } catch (const std::exception &e) {
        informarError(e);
        Calendari->setDataSeleccionada(m_dades->DiaActiu);
        return;
    }
    m_dades->DiaActiu = date;
    carregar();
    DBCtrlGrid1->viewport()->update();
}

void TfrmDiari::DBCtrlGrid1KeyDown(int key)
{
    const int row = qMax(0, DBCtrlGrid1->filaActual());
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        try {
            DBCtrlGrid1->publicar();
        } catch (const std::exception &) {
            MissatgeError(Missatges.value(0));
            break;
        }
        // Stored: typing goes on in the next line's note.
        DBCtrlGrid1->setFilaActual(row + 1);
        break;
    case Qt::Key_PageUp:
        DBCtrlGrid1->setFilaActual(row - 5);
        break;
    case Qt::Key_PageDown:
        DBCtrlGrid1->setFilaActual(row + 5);
        break;
    case Qt::Key_Up:
        DBCtrlGrid1->setFilaActual(row - 1);
        break;
    case Qt::Key_Down:
        DBCtrlGrid1->setFilaActual(row + 1);
        break;
    case Qt::Key_F6:
        TriarColor();
        break;
    default:
        break;
    }
}

void TfrmDiari::TriarColor()
{
    CD->setCurrentColor(m_colorCD);
    if (ModalSeam::exec(*CD) != QDialog::Accepted)
        return;
    m_colorCD = CD->selectedColor();
    try {
        const int row = DBCtrlGrid1->filaActual();
        if (row < 0)
            throw std::logic_error("no current line");
        m_dades->csDiari->setValue(row, QStringLiteral("Color"), valueFromColour(m_colorCD));
        DBCtrlGrid1->publicar();
    } catch (const std::exception &) {
        MissatgeError(Missatges.value(1));
    }
}

void TfrmDiari::DBText1DblClick(int row)
{
    try {
        DBCtrlGrid1->setFilaActual(row);
        if (TPanellLinia *editor = DBCtrlGrid1->editorActual())
            editor->DBEdit2->setModified(false); // the arrows replace whatever was typed
        m_dades->csDiari->setValue(DBCtrlGrid1->filaActual(), QStringLiteral("Nota"), kFletxes);
        DBCtrlGrid1->publicar();
    } catch (const std::exception &e) {
        informarError(e);
    }
}

void TfrmDiari::DBEdit1Exit()
{
    LocalTable &com = *m_dades->csComentaris;
    if (!com.isEditing())
        return;
    try {
        DBEdit1->setModified(false);
        com.post();
    } catch (const std::exception &e) {
        informarError(e);
    }
}

void TfrmDiari::DBEdit2Exit()
{
    try {
        DBCtrlGrid1->publicar();
    } catch (const std::exception &e) {
        informarError(e);
    }
}

} // namespace vz
