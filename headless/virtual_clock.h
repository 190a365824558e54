// The virtual clock of headless runs: SDL_GetTicks and the high-resolution counter read it,
// SDL_Delay advances it and returns at once, and nothing else moves it, so drawing and
// presenting take no time.
#pragma once

#include <cstdint>
#include <functional>

namespace headless {

uint32_t now_ms();
// Back to 0, with no scripted ticks left and no oversleep.
void reset_clock();
uint64_t now_us();
// Moves the clock on without a delay call (a present that is made to cost time).
void advance_clock(uint32_t ms);
void advance_clock_us(uint64_t us);
// Every SDL_Delay from now on lasts this many microseconds more than it asks, as a real
// sleep does.
void oversleep_us(uint32_t us);
// Called at every SDL_Delay with its argument, before the clock moves; it may throw to cut
// the run short.
void on_delay(std::function<void(uint32_t ms)> hook);

// A sound device whose clock runs `ppm_fast` millionths faster than this one: from the last
// music_played() on, Mix_GetMusicPosition tells SDL_mixer's place in the music, which steps a
// mixed chunk (1024 frames at 44.1 kHz) at a time, one chunk ahead of what is heard. Without
// it (and after reset_clock) the place is not known, as for a format SDL_mixer cannot place.
void model_mixer(double ppm_fast);
void music_played();
// Where the modelled device has played the music to (ms from its start).
double music_heard_ms();

}  // namespace headless
