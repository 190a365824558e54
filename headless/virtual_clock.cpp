// The virtual clock of headless runs, in place of SDL's timer.
#include "virtual_clock.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>

namespace headless {
namespace {

constexpr uint64_t US_PER_MS = 1000;
constexpr double MIXER_CHUNK_MS = 1000.0 * 1024 / 44100;

struct Clock {
    uint64_t now_us = 0;
    uint32_t oversleep_us = 0;
    std::function<void(uint32_t)> delay_hook;
    bool mixer_modelled = false;
    double mixer_rate = 1.0;
    uint64_t music_start_us = 0;
};

Clock& clock() {
    static Clock c;
    return c;
}

}  // namespace

uint32_t now_ms() { return static_cast<uint32_t>(clock().now_us / US_PER_MS); }

uint64_t now_us() { return clock().now_us; }

void reset_clock() {
    clock().now_us = 0;
    clock().oversleep_us = 0;
    clock().mixer_modelled = false;
}

void advance_clock(uint32_t ms) { clock().now_us += ms * US_PER_MS; }
void advance_clock_us(uint64_t us) { clock().now_us += us; }

void oversleep_us(uint32_t us) { clock().oversleep_us = us; }

void on_delay(std::function<void(uint32_t)> hook) { clock().delay_hook = std::move(hook); }

void model_mixer(double ppm_fast) {
    clock().mixer_modelled = true;
    clock().mixer_rate = 1.0 + ppm_fast / 1e6;
}

void music_played() { clock().music_start_us = clock().now_us; }

double music_heard_ms() {
    return clock().mixer_rate * static_cast<double>(clock().now_us - clock().music_start_us) / US_PER_MS;
}

}  // namespace headless

extern "C" {

Uint32 __wrap_SDL_GetTicks(void) {
    return headless::now_ms();
}

void __wrap_SDL_Delay(Uint32 ms) {
    auto& c = headless::clock();
    if (c.delay_hook) {
        c.delay_hook(ms);
    }
    c.now_us += ms * headless::US_PER_MS + c.oversleep_us;
}

// One count per microsecond.
Uint64 __wrap_SDL_GetPerformanceCounter(void) {
    return headless::clock().now_us;
}

Uint64 __wrap_SDL_GetPerformanceFrequency(void) {
    return 1000 * headless::US_PER_MS;
}

// Unless a device is modelled, the music's place is not known, as SDL_mixer says of a format it
// cannot place: a device playing in real time would not keep to this clock.
double __wrap_Mix_GetMusicPosition(Mix_Music*) {
    if (!headless::clock().mixer_modelled) {
        return -1.0;
    }
    const double mixed_ms = headless::music_heard_ms() + headless::MIXER_CHUNK_MS;
    return std::floor(mixed_ms / headless::MIXER_CHUNK_MS) * headless::MIXER_CHUNK_MS / 1000.0;
}

}  // extern "C"
