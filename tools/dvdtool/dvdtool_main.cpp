/*
 * Hands the command line to RunDvdTool, whose result becomes the exit status.
 */
#include "dvdtool_entry.h"

int main(int argc, char** argv) {
    return pelvor::RunDvdTool(argc, argv);
}
