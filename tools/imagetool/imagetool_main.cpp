/*
 * Passes the process's arguments to RunImageTool and exits with its status.
 */
#include "imagetool_entry.h"

int main(int argc, char** argv) {
    return pelvor::RunImageTool(argc, argv);
}
