/*
 * Passes the command line to startApplication and returns its result as the exit code.
 */
#include "StartUp.h"

int main(int argc, char** argv)
{
    return startApplication(argc, argv);
}
