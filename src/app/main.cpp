#include "app/InstanciaUnica.h"
#include "app/Principal.h"
#include "app/Programa.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    vz::InstanciaUnica guard(QStringLiteral("Vuvede360"));
    if (!vz::comprovarInstancia(guard))
        return 0;
    const auto programa = vz::crearModuls();
    programa->FrPrincipal->show();
    return app.exec();
}
