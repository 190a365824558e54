// A display that syncs presents: each present waits for the display's next refresh, until the
// demo turns vsync off. The test harness models it on the virtual clock, the sync measurement
// (bench/sync --vsync HZ) on the real one; SDL_GetWindowDisplayMode and SDL_RenderSetVSync are
// wrapped here for both.
#pragma once

namespace headless {

// Presents wait for refreshes at `refresh_hz` (0: no model, SDL's own display). The display
// mode tells the rate when `told`, else says it is unknown (0 Hz). Vsync is on again.
void model_display(double refresh_hz, bool told = true);
// How long a present made at `now_ms` waits for the display (ms): to the first refresh after
// it, the refreshes falling on whole periods of the clock; 0 without a model or once vsync is
// off.
double until_refresh_ms(double now_ms);
// True once the demo has turned vsync off on the modelled display.
bool vsync_turned_off();

}  // namespace headless
