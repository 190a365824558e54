// A display that syncs presents at a chosen refresh rate.
#include "display_model.h"

#include <SDL.h>

#include <cmath>

namespace headless {
namespace {

struct Display {
    double refresh_hz = 0.0;
    bool told = true;
    bool vsync = true;
};

Display& display() {
    static Display d;
    return d;
}

}  // namespace

void model_display(double refresh_hz, bool told) {
    display() = {refresh_hz, told, true};
}

double until_refresh_ms(double now_ms) {
    const Display& d = display();
    if (d.refresh_hz <= 0.0 || !d.vsync) {
        return 0.0;
    }
    // A present is shown at the first refresh after it.
    const double period_ms = 1000.0 / d.refresh_hz;
    return (std::floor(now_ms / period_ms) + 1.0) * period_ms - now_ms;
}

bool vsync_turned_off() {
    return display().refresh_hz > 0.0 && !display().vsync;
}

}  // namespace headless

extern "C" {

int __real_SDL_GetWindowDisplayMode(SDL_Window* window, SDL_DisplayMode* mode);
int __real_SDL_RenderSetVSync(SDL_Renderer* renderer, int vsync);

int __wrap_SDL_GetWindowDisplayMode(SDL_Window* window, SDL_DisplayMode* mode) {
    const int result = __real_SDL_GetWindowDisplayMode(window, mode);
    const headless::Display& d = headless::display();
    if (d.refresh_hz <= 0.0 || mode == nullptr) {
        return result;
    }
    // The dummy driver has no mode for a 1280 x 720 window: the modelled display has.
    if (result != 0) {
        *mode = {SDL_PIXELFORMAT_RGB888, 1280, 720, 0, nullptr};
    }
    mode->refresh_rate = d.told ? static_cast<int>(std::lround(d.refresh_hz)) : 0;
    return 0;
}

int __wrap_SDL_RenderSetVSync(SDL_Renderer* renderer, int vsync) {
    headless::display().vsync = vsync != 0;
    return __real_SDL_RenderSetVSync(renderer, vsync);
}

}  // extern "C"
