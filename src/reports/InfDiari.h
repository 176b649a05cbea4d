#pragma once

#include "reports/Informes.h"

#include <QDate>
#include <QStringList>

namespace vz {

// Set by the main window's report commands.
extern QString UsuariInfDiari;
extern QDate DiaInfDiari;
extern QString UsuariInfSet;
extern QDate IniciInfSet;

// What the two report windows share: the texts and the month calendar.
class TInformeCalendari : public TInformes
{
    Q_OBJECT
public:
    using TInformes::TInformes;

    QStringList NomsMesos; // January first
    QStringList NomsDies; // Sunday first
    QStringList TextosInforme; // Text0..Text5 of the window's section (Text5 its title)

    void CarregarTextos(const QString &seccio);
    // Cells "Text<c>".."Text<c+36>", week by week from the Monday on or before the first.
    void OmplirCalendari(int mes, int any);

protected:
    int m_primeraCella = 11;
};

class TInfDiari : public TInformeCalendari
{
    Q_OBJECT
public:
    explicit TInfDiari(QWidget *parent = nullptr);
};

class TinfSetmanal : public TInformeCalendari
{
    Q_OBJECT
public:
    explicit TinfSetmanal(QWidget *parent = nullptr);
};

// The texts of the calendar cells for a month, 37 of them (empty outside the month).
QStringList cellesCalendari(int mes, int any);

} // namespace vz
