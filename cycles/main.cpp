// vontra: two-player light-cycle game; the dialogue, then rounds until Ctrl-C.
#include "program.h"

int main()
{
    start_up();
    run_game();
}
