// The demo as it plays for real, with each present logged: its time and the moments of the
// score it shows. bench/sync sets these against the sound a PulseAudio sink played.
//   VELTRONAQUIS_PRESENT_LOG=FILE [VELTRONAQUIS_VSYNC_HZ=HZ [VELTRONAQUIS_REFRESH_TOLD=0]] veltronaquis_sync
// writes one line per present: "EPOCH_MS<tab>PRESENT[<tab>MOMENT@SCORE_MS]...". With a
// refresh rate, each present then waits for the next refresh of a display modelled on the
// monotonic clock, whose display mode tells the demo that rate (or says it is unknown), until
// the demo turns vsync off; the present after that carries the moment "vsync off".
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "display_model.h"
#include "runtime.h"

namespace {

using Monotonic = std::chrono::steady_clock;

// Set before the demo starts, so its start-up sees the modelled display mode.
const bool display_modelled = [] {
    const char* hz = std::getenv("VELTRONAQUIS_VSYNC_HZ");
    const char* told = std::getenv("VELTRONAQUIS_REFRESH_TOLD");
    if (hz == nullptr || std::atof(hz) <= 0.0) {
        return false;
    }
    headless::model_display(std::atof(hz), told == nullptr || std::atoi(told) != 0);
    return true;
}();

void wait_for_refresh() {
    const double now_ms = std::chrono::duration<double, std::milli>(Monotonic::now().time_since_epoch()).count();
    const double wait_ms = headless::until_refresh_ms(now_ms);
    if (wait_ms > 0.0) {
        std::this_thread::sleep_until(Monotonic::time_point(std::chrono::duration_cast<Monotonic::duration>(
            std::chrono::duration<double, std::milli>(now_ms + wait_ms))));
    }
}

}  // namespace

extern "C" {

void __real_SDL_RenderPresent(SDL_Renderer* r);

void __wrap_SDL_RenderPresent(SDL_Renderer* r) {
    __real_SDL_RenderPresent(r);
    if (display_modelled) {
        wait_for_refresh();
    }
    static FILE* log = nullptr;
    static unsigned long long presents = 0;
    if (log == nullptr) {
        const char* path = std::getenv("VELTRONAQUIS_PRESENT_LOG");
        log = std::fopen(path != nullptr ? path : "presents.log", "w");
        if (log == nullptr) {
            std::perror("present log");
            std::exit(2);
        }
        // Whole lines, so the driver can read how far the demo has come while it plays.
        std::setvbuf(log, nullptr, _IOLBF, 1 << 16);
    }
    // The wall clock, which the recording of the sound is timed on too.
    const double epoch_ms =
        std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::fprintf(log, "%.3f\t%llu", epoch_ms, ++presents);
    const Mark* marks = nullptr;
    const int count = presented_marks(&marks);
    for (int i = 0; i < count; ++i) {
        std::fprintf(log, "\t%s@%u", marks[i].moment, marks[i].score_ms);
    }
    static bool vsync_off_told = false;
    if (!vsync_off_told && headless::vsync_turned_off()) {
        vsync_off_told = true;
        std::fprintf(log, "\tvsync off@%u", score_ms());
    }
    std::fputc('\n', log);
}

}  // extern "C"
