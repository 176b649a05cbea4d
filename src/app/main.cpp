#include "app/InstanciaUnica.h"
#include "app/Principal.h"
#include "app/Programa.h"
#include "users/Entorn.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Hidden in the notification area the window is not closed; the program ends when the
    // main window closes or its icon's menu says so, never because a notice closed.
    QApplication::setQuitOnLastWindowClosed(false);
    vz::InstanciaUnica guard(QStringLiteral("Vuvede360"));
    if (!vz::comprovarInstancia(guard))
        return 0;
    const auto programa = vz::crearModuls();
    if (vz::programaAcabat())
        return 0; // the login was left or refused
    programa->FrPrincipal->show();
    return app.exec();
}
