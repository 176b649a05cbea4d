/*
 * Program entry point: hands the arguments to vz::executar and returns its exit code.
 */
#include "app/Programa.h"

int main(int argc, char *argv[])
{
    return vz::executar(argc, argv);
}
