/*
 * Installs the real host before starting the editor, whose code allocates through the current
 * host.
 */
#include "core/startup.h"
#include "host/real/real_host.h"

int main(int argc, char** argv) {
    host::install(&host::real());
    run_editor(argc, argv);
}
