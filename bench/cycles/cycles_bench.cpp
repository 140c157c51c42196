// vontra benchmarks: frames per second of the paced frame loop, and one game_step with the cycles' drawing.
#include "arena.h"
#include "cycles.h"
#include "palette.h"
#include "program.h"

#include <benchmark/benchmark.h>
#include <climits>

namespace {

constexpr int STEPS_PER_RUN = 250;  // cycles crossing the lattice on separate rows stay clear of the walls

// Two immune cycles on separate rows, so that no crash (and no key wait) interrupts the measurement.
void start_run()
{
    place_cycles();
    cycle(CYCLE_1).y -= 40;
    cycle(CYCLE_1).x = arena_left + 20;
    cycle(CYCLE_2).y += 40;
    cycle(CYCLE_2).x = arena_right - 20;
    for (Cycle& c : cycles)
        c.immune_until = INT_MAX;
}

void set_up()
{
    make_palette();
    setup_font();
    clear_grid();
    draw_lattice();
    chosen_colours = {{{95, 79}, {223, 207}}};
    start_run();
}

void BM_StepAndDraw(benchmark::State& state)
{
    set_up();
    int steps = 0;
    for (auto _ : state) {
        if (++steps == STEPS_PER_RUN) {
            start_run();
            steps = 0;
        }
        if (game_step()) {
            draw_cycle(CYCLE_1);
            draw_cycle(CYCLE_2);
        }
        draw_status();
    }
}
BENCHMARK(BM_StepAndDraw);

void BM_FrameRate(benchmark::State& state)
{
    set_up();
    speed = static_cast<int>(state.range(0));
    int frames = 0;
    for (auto _ : state) {
        if (++frames % STEPS_PER_RUN == 0)
            start_run();
        run_frame();
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    state.counters["expected_per_s"] = 100.0 / static_cast<double>(speed + 1);
}
BENCHMARK(BM_FrameRate)->Arg(0)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameRate)->Arg(7)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameRate)->Arg(10)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
