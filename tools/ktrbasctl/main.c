/* ktrbasctl on the machine itself: the shared library attaches at load and
 * reaches the real hardware. */
#include "ktrbasctl.h"

int main(int argc, char** argv) { return ktrbasctl_main(argc, argv); }
