// Display layer, built without a window library: no display can ever be opened, so play is headless.
#include "display_internal.h"

int window_start() { return 0; }
void window_stop() {}
