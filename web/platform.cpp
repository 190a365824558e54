// The browser build's platform glue: a window the page can scale, presents that yield to the
// browser and report to the page (which may halt the demo there), waits the browser does not
// stretch, the sound's latency told to the runtime, the music started where it starts and the
// tune's first picture at the moment it is heard, and the exit reported to the page.
#include <SDL.h>
#include <SDL_mixer.h>

#include <emscripten.h>

#include <algorithm>

#include "runtime.h"

extern "C" {
SDL_Window* __real_SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags);
void __real_SDL_RenderPresent(SDL_Renderer* renderer);
double __real_Mix_GetMusicPosition(Mix_Music* music);
[[noreturn]] void __real_exit(int status);
}

namespace {

// dr_mp3, the browser build's MP3 decoder, plays what LAME writes before the music, which the
// desktop's mpg123 skips: the tag frame (1152 frames of silence), the encoder's delay (576) and
// the decoder's own (529). That is 2257 frames, 51 ms, in every file of data/sfx (LAME at
// 44.1 kHz, as tools/sfx/generate makes them); left in, the music came 51 ms after the place
// SDL_mixer reported.
constexpr double DECODER_LEAD_IN_S = 2257.0 / 44100.0;
// The tune's first picture waits this long at most for the tune to be heard.
constexpr double TUNE_HEARD_WAIT_MS = 500.0;

// Counts the present on the page; true when the page wants the demo halted after it.
EM_JS(int, page_presented, (), { return Module["onPresent"]() ? 1 : 0; });
// A moment of the score the present being made shows, for the page's report.
EM_JS(void, page_marked, (const char* moment, unsigned score_ms), {
    Module["onMark"](UTF8ToString(moment), score_ms);
});
EM_JS(void, page_exiting, (int status), { Module["onDemoExit"](status); });
// True when the page found the browser's WebGL to be drawn in software and SDL's own software
// renderer keeps the pace better there.
EM_JS(int, page_wants_software_renderer, (), { return Module["softwareRenderer"] ? 1 : 0; });
// A promise that never settles: the demo stays here, its last picture on the canvas.
EM_ASYNC_JS(void, wait_forever, (), { await new Promise(() => {}); });

// Every yield and wait starts from a MessageChannel message, not a timer: browsers stretch a
// timer set from within a timer's callback to 4 ms at least once such calls nest, and a
// message costs hundredths of a millisecond. The page hears how long each yield took.
EM_ASYNC_JS(void, page_yield, (), {
    const channel = Module.yieldChannel || (Module.yieldChannel = new MessageChannel());
    const start = performance.now();
    await new Promise((resolve) => {
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
    });
    Module["onYield"](performance.now() - start);
});

// Sleeps `ms`: a timer set from a message, so that it is not stretched. Whatever it runs over
// or under, the runtime measures on its own clock and makes up at the next wait.
EM_ASYNC_JS(void, page_sleep, (double ms), {
    const channel = Module.yieldChannel || (Module.yieldChannel = new MessageChannel());
    await new Promise((resolve) => {
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
    });
    await new Promise((resolve) => setTimeout(resolve, ms));
});

// From the device SDL opened to the ear, as far as the page can ask cheaply: the context's base
// latency and the Web Audio script processor SDL plays through, which holds two of its buffers
// (ms; 0 before the audio runs). Asked once a context runs, and never its outputLatency: that
// getter stalled a busy Firefox page for seconds.
EM_JS(int, page_audio_latency_ms, (), {
    const sdl = Module["SDL2"];
    const context = sdl && sdl.audioContext;
    const node = sdl && sdl.audio && sdl.audio.scriptProcessorNode;
    if (!context || !node || context.state !== "running") {
        return 0;
    }
    if (context.demoLatencyMs === undefined) {
        const seconds = (context.baseLatency || 0) + 2 * node.bufferSize / context.sampleRate;
        context.demoLatencyMs = Math.round(1000 * seconds);
    }
    return context.demoLatencyMs;
});

// One buffer of SDL's script processor (s): the chunk SDL_mixer mixes ahead of the device.
EM_JS(double, page_audio_buffer_s, (), {
    const sdl = Module["SDL2"];
    const node = sdl && sdl.audio && sdl.audio.scriptProcessorNode;
    return node ? node.bufferSize / sdl.audioContext.sampleRate : 0;
});

}  // namespace

// A full-screen SDL window takes the browser screen's size as its drawing buffer (800 x 600 in
// headless Chromium) and crops the demo; as a plain 1280 x 720 window it keeps every pixel, and
// the page scales the canvas and asks the browser for full screen itself. The renderer comes
// next, so this is where the page's choice of renderer is set.
extern "C" SDL_Window* __wrap_SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    if (page_wants_software_renderer() != 0) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    }
    return __real_SDL_CreateWindow(title, x, y, w, h, flags & ~SDL_WINDOW_FULLSCREEN);
}

// The browser shows a frame and delivers input only while the demo yields; a frame that ran
// over its budget has no wait of its own, so every present gives the browser its turn.
extern "C" void __wrap_SDL_RenderPresent(SDL_Renderer* renderer) {
    __real_SDL_RenderPresent(renderer);
    const Mark* marks = nullptr;
    const int count = presented_marks(&marks);
    for (int i = 0; i < count; ++i) {
        page_marked(marks[i].moment, marks[i].score_ms);
    }
    if (page_presented() != 0) {
        Mix_PauseMusic();
        wait_forever();
    }
    audio_latency_ms = page_audio_latency_ms();
    page_yield();
}

extern "C" void __wrap_SDL_Delay(Uint32 ms) {
    page_sleep(ms);
}

// The music starts past the decoder's lead-in (SDL_mixer's Mix_PlayMusic is this call from 0).
// The tune the picture follows (the one that loops) then waits until it is heard: its first
// samples reach the ear once the device has taken them in, with a chunk mixed ahead, and the
// latency after the device has passed; until then the intro lines, which start with the tune,
// ran 120 ms ahead of it. Nothing to wait for while the sound does not run.
extern "C" int __wrap_Mix_PlayMusic(Mix_Music* music, int loops) {
    const int result = Mix_FadeInMusicPos(music, loops, 0, DECODER_LEAD_IN_S);
    const int latency_ms = page_audio_latency_ms();
    if (result == 0 && loops < 0 && latency_ms > 0) {
        const double heard_from_s = page_audio_buffer_s() + latency_ms / 1000.0;
        const double give_up_ms = emscripten_get_now() + TUNE_HEARD_WAIT_MS;
        while (Mix_GetMusicPosition(music) < heard_from_s && emscripten_get_now() < give_up_ms) {
            page_sleep(1);
        }
    }
    return result;
}

// The place in the music, counted from its first sample rather than the decoder's.
extern "C" double __wrap_Mix_GetMusicPosition(Mix_Music* music) {
    const double position_s = __real_Mix_GetMusicPosition(music);
    return position_s < 0.0 ? position_s : std::max(0.0, position_s - DECODER_LEAD_IN_S);
}

extern "C" void __wrap_exit(int status) {
    page_exiting(status);
    __real_exit(status);
}
