/*
 * Hands the command line to RunMediaTool and returns its status.
 */
#include "mediatool_entry.h"

int main(int argc, char** argv) {
    return pelvor::RunMediaTool(argc, argv);
}
