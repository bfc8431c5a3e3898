/*
 * Hands the command line to `runMain`, whose result becomes the exit status.
 */
#include "Driver.h"

int main(int argc, char** argv) {
    return zivorev::runMain(argc, argv);
}
