// The demo's runtime: start-up, shared handles, quit poll, shutdown and frame pacing.
#include "runtime.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Surface* fonts = nullptr;
SDL_Surface* image = nullptr;
SDL_Texture* texture = nullptr;
Mix_Music* music = nullptr;
SDL_Event event;
int32_t audio_latency_ms = 0;

namespace {

constexpr Uint32 SDL_SUBSYSTEMS = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO;
constexpr Uint32 STARTUP_WAIT_MS = 3000;
// Accelerated, tied to the display refresh.
constexpr Uint32 RENDERER_FLAGS = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;

constexpr int AUDIO_FREQUENCY_HZ = 44100;
constexpr Uint16 AUDIO_SAMPLE_FORMAT = AUDIO_S16MSB;
constexpr int AUDIO_CHANNELS = 2;
constexpr int AUDIO_CHUNK_FRAMES = 1024;
// SDL_mixer has mixed this much of the music ahead of what the device plays (ms).
constexpr double AUDIO_CHUNK_MS = 1000.0 * AUDIO_CHUNK_FRAMES / AUDIO_FREQUENCY_HZ;

// The letterbox: right of the 1280 x 720 area, and below it including the corner.
constexpr SDL_Rect RIGHT_BAND = {SCREEN_WIDTH, 0, 4000, SCREEN_HEIGHT};
constexpr SDL_Rect BOTTOM_BAND = {0, SCREEN_HEIGHT, 5280, 4000};

// Exit status after Ctrl-C or SIGTERM, as a shell reports a program the signal ended.
constexpr int SIGNAL_STATUS_BASE = 128;

// The signal that asked the demo to stop, 0 until one came.
volatile std::sig_atomic_t stop_signal = 0;
// Set while the demo sleeps in SDL_Delay, which leaves nothing of SDL's half done.
volatile std::sig_atomic_t waiting = 0;
// The thread that plays the demo; a signal may be delivered to another one.
std::thread::id demo_thread;

// ---- Time: the score's clock, and the real clock kept to the music heard ----

// The score's clock (ms since start-up): every wait at the length the timeline gives it.
uint32_t score_now_ms = 0;
// Where the score stood at the current frame's time stamp.
uint32_t frame_start_score_ms = 0;
// The real clock at the current frame's time stamp (ms).
double frame_start_real_ms = 0.0;

// Every wait ends by one reference: the score's time the viewer should see now. While the tune
// plays, that is where the tune is heard; before it (the start-up wait, the countdown) and after
// it, the real clock, from where it last stood. A paced frame's wait moves its end toward the
// reference by at most this much, so motion stays even and a stall is made up over the frames
// that follow: no frame is skipped or drawn differently, only waits change.
constexpr double FRAME_CORRECTION_MS = 2.0;
// A pause is lengthened or shortened by at most a frame.
constexpr double PAUSE_CORRECTION_MS = FRAME_BUDGET_MS;
// Off the tune, the reference is the real clock from this anchor.
double anchor_real_ms = 0.0;
double anchor_score_ms = 0.0;
// The tune the picture follows, while it plays: where the real clock and the score stood at
// its Mix_PlayMusic. Only a tune that loops is followed: a sample played once may end before
// its frames do, and the countdown keeps the real clock.
bool following_tune = false;
double tune_start_real_ms = 0.0;
uint32_t tune_start_score_ms = 0;

// SDL_mixer's place in the tune moves a mixed chunk at a time, when its callback runs, while
// the tune plays on between. The mixer's true place lies within one chunk above the position
// read, so each read bounds (place - real clock); reads at different phases narrow the bounds.
// They widen slowly, to follow the sound device's own clock, and start again where the
// position jumps (a stall, a seek). A position that goes back is the tune looping.
struct TuneClock {
    bool known = false;
    double low_ms = 0.0;   // bounds of the mixer's place less the real clock
    double high_ms = 0.0;
    double read_real_ms = 0.0;
    double last_position_ms = 0.0;
    double loops_ms = 0.0;  // the length of the loops played before the current one
};
TuneClock tune_clock;
// How fast the bounds widen: sound devices keep time within about 100 ppm of ours.
constexpr double TUNE_DRIFT_PER_MS = 0.001;
// A read further than this outside the bounds starts them again.
constexpr double TUNE_JUMP_MS = 4 * AUDIO_CHUNK_MS;

// Vsync: a display that refreshes slower than the pace holds every frame past its budget.
bool vsync_on = false;
// Paced frames in a row that a display held past their budget (see note_present_held).
int frames_held = 0;
double last_present_real_ms = 0.0;
double last_present_gap_ms = 0.0;
// The real clock where the current frame's present began.
double present_start_real_ms = 0.0;
constexpr double EVEN_GAP_MS = 1.0;
// So many in a row, and vsync goes off. (On a display at 59 Hz or more, a frame that starts
// late starts just after a refresh and is shown at the next: never two such frames in a row.)
constexpr int FRAMES_HELD_LIMIT = 10;

// The moments marked for the next present, stamped with the score's time when it is made.
Mark pending_marks[MARKS_PER_PRESENT];
int pending_mark_count = 0;

double real_now_ms() {
    static const double counts_per_ms = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
    return static_cast<double>(SDL_GetPerformanceCounter()) / counts_per_ms;
}

// The mixer's place in the tune at `now_ms` (ms from its start, loops counted), read finely;
// negative where SDL_mixer cannot tell.
double tune_place_ms(double now_ms) {
    const double position_s = Mix_GetMusicPosition(music);
    if (position_s < 0.0) {
        return -1.0;
    }
    TuneClock& c = tune_clock;
    double position_ms = 1000.0 * position_s;
    if (c.known && position_ms + TUNE_JUMP_MS < c.last_position_ms) {
        const double length_s = Mix_MusicDuration(music);
        c.loops_ms += length_s > 0.0 ? 1000.0 * length_s : c.last_position_ms;
    }
    c.last_position_ms = position_ms;
    position_ms += c.loops_ms;
    const double low_ms = position_ms - now_ms;
    const double high_ms = low_ms + AUDIO_CHUNK_MS;
    const double slack_ms = TUNE_DRIFT_PER_MS * (now_ms - c.read_real_ms);
    if (!c.known || low_ms > c.high_ms + slack_ms + TUNE_JUMP_MS || high_ms < c.low_ms - slack_ms - TUNE_JUMP_MS) {
        c.low_ms = low_ms;
        c.high_ms = high_ms;
        c.known = true;
    } else {
        const double was_low_ms = c.low_ms - slack_ms;
        const double was_high_ms = c.high_ms + slack_ms;
        c.low_ms = std::max(was_low_ms, low_ms);
        c.high_ms = std::min(was_high_ms, high_ms);
        if (c.low_ms > c.high_ms) {
            // Outside the bounds by a little: the device ran fast or slow, or a callback came
            // late. Follow the read.
            c.low_ms = c.high_ms = low_ms > was_high_ms ? low_ms : high_ms;
        }
    }
    c.read_real_ms = now_ms;
    return now_ms + (c.low_ms + c.high_ms) / 2.0;
}

// Where the tune is heard at `now_ms` (ms from its start). SDL_mixer's place follows the sound
// device's own clock, which may run a little fast or slow against ours (the test rig's null
// sink ran 0.02% fast); it has mixed one chunk ahead of the device, and the platform may add
// its latency. Where SDL_mixer cannot tell (no position for that format, or the virtual clock)
// the time since Mix_PlayMusic serves.
double tune_heard_ms(double now_ms) {
    const double place_ms = tune_place_ms(now_ms);
    if (place_ms >= 0.0) {
        return place_ms - AUDIO_CHUNK_MS - audio_latency_ms;
    }
    return now_ms - tune_start_real_ms - audio_latency_ms;
}

// The score's time the viewer should see at `now_ms`.
double reference_ms(double now_ms) {
    if (following_tune) {
        return tune_start_score_ms + tune_heard_ms(now_ms);
    }
    return anchor_score_ms + (now_ms - anchor_real_ms);
}

// From here on the reference is the real clock, going on from where it stands now.
void anchor_reference() {
    const double now_ms = real_now_ms();
    anchor_score_ms = reference_ms(now_ms);
    anchor_real_ms = now_ms;
    following_tune = false;
}

// How far the reference is ahead of the score (ms): > 0, the picture is late.
double picture_late_ms() {
    return reference_ms(real_now_ms()) - score_now_ms;
}

// Vsync off, once: frames then keep the pace whatever the display refreshes at.
void stop_vsync() {
    if (vsync_on) {
        SDL_RenderSetVSync(renderer, 0);
        vsync_on = false;
    }
}

// Counts the paced frames in a row that a display held: drawn within the budget, the present
// ending past it, as long after the one before as that one was after its own. A busy machine
// draws late, or stalls unevenly; it turns nothing off.
void note_present_held(double now_ms, double nominal_end_ms) {
    const double gap_ms = now_ms - last_present_real_ms;
    const bool even = std::abs(gap_ms - last_present_gap_ms) < EVEN_GAP_MS;
    const bool drawn_in_time = present_start_real_ms - frame_start_real_ms <= PACE_THRESHOLD_MS;
    frames_held = now_ms > nominal_end_ms && drawn_in_time && even ? frames_held + 1 : 0;
    last_present_real_ms = now_ms;
    last_present_gap_ms = gap_ms;
    if (frames_held == FRAMES_HELD_LIMIT) {
        stop_vsync();
    }
}

// The current directory the demo was started in, put back at exit.
std::string starting_directory;

void restore_starting_directory() {
    if (!starting_directory.empty() && chdir(starting_directory.c_str()) != 0) {
        starting_directory.clear();
    }
}

// Releases every handle, quits SDL and exits with `status`.
[[noreturn]] void shut_down(int status) {
    if (music != nullptr) {
        Mix_FreeMusic(music);
        music = nullptr;
    }
    Mix_CloseAudio();
    if (texture != nullptr) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    if (image != nullptr) {
        SDL_FreeSurface(image);
        image = nullptr;
    }
    if (fonts != nullptr) {
        SDL_FreeSurface(fonts);
        fonts = nullptr;
    }
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_Quit();
    std::exit(status);
}

void end_if_stopped() {
    if (stop_signal != 0) {
        shut_down(SIGNAL_STATUS_BASE + stop_signal);
    }
}

// Asleep in a wait the demo can shut down at once, from here; anywhere else it does so at
// its next quit poll or wait, a frame later at most.
void on_stop_signal(int signal) {
    stop_signal = signal;
    if (waiting != 0 && std::this_thread::get_id() == demo_thread) {
        waiting = 0;
        end_if_stopped();
    }
}

// False for SDL's video drivers that draw where nobody sees.
bool shows_anything(const char* video_driver) {
    return video_driver == nullptr ||
           (std::strcmp(video_driver, "offscreen") != 0 && std::strcmp(video_driver, "dummy") != 0);
}

// Logs why start-up failed, with SDL's reason, quits what had started and exits with status 1.
[[noreturn]] void startup_failed(const char* format, bool sdl_started) {
    SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, format, SDL_GetError());
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (sdl_started) {
        SDL_Quit();
    }
    std::exit(1);
}

}  // namespace

void end_on_stop_signals() {
    demo_thread = std::this_thread::get_id();
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
}

namespace {

// The one place the demo sleeps.
void sleep_ms(uint32_t ms) {
    end_if_stopped();
    waiting = 1;
    SDL_Delay(ms);
    waiting = 0;
    end_if_stopped();
}

// `wanted_ms` in whole milliseconds, for SDL_Delay; what rounding leaves shows in the
// reference and is made up at the next wait.
uint32_t whole_ms(double wanted_ms) {
    return static_cast<uint32_t>(std::lround(std::max(0.0, wanted_ms)));
}

}  // namespace

void wait_ms(uint32_t ms) {
    const double late_ms = std::clamp(picture_late_ms(), -PAUSE_CORRECTION_MS, PAUSE_CORRECTION_MS);
    score_now_ms += ms;
    sleep_ms(whole_ms(ms - late_ms));
}

void hold_ms(uint32_t ms) {
    const double late_ms = picture_late_ms();
    score_now_ms += ms;
    sleep_ms(whole_ms(std::clamp(ms - late_ms, 0.0, 2.0 * ms)));
}

uint32_t score_ms() {
    return score_now_ms;
}

void mark(const char* moment) {
    if (pending_mark_count < MARKS_PER_PRESENT) {
        pending_marks[pending_mark_count++] = {moment, 0};
    }
}

int presented_marks(const Mark** marks) {
    *marks = pending_marks;
    return pending_mark_count;
}

void enter_program_directory() {
    char* base = SDL_GetBasePath();
    if (base == nullptr) {
        return;
    }
    char* here = getcwd(nullptr, 0);
    if (here != nullptr && chdir(base) == 0) {
        starting_directory = here;
        std::atexit(restore_starting_directory);
    }
    std::free(here);
    SDL_free(base);
}

void quit_event() {
    end_if_stopped();
    if (SDL_PollEvent(&event) == 0) {
        return;
    }
    if (event.type == SDL_KEYDOWN) {
        if (event.key.keysym.sym == SDLK_ESCAPE) {
            end();
        }
        return;
    }
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        end();
    }
}

void end() {
    shut_down(0);
}

void black_rectangles() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_RenderFillRect(renderer, &RIGHT_BAND);
    SDL_RenderFillRect(renderer, &BOTTOM_BAND);
}

uint32_t stamp_frame() {
    frame_start_score_ms = score_now_ms;
    frame_start_real_ms = real_now_ms();
    return SDL_GetTicks();
}

void pace_frame(uint32_t t0) {
    // On the score the frame lasts the budget, or its fixed-delay frames if they are longer.
    const uint32_t score_elapsed_ms = score_now_ms - frame_start_score_ms;
    if (score_elapsed_ms <= PACE_THRESHOLD_MS) {
        score_now_ms += FRAME_BUDGET_MS - score_elapsed_ms;
    }
    const uint32_t elapsed_ms = SDL_GetTicks() - t0;
    // Measured on the high-resolution clock, from the time stamp: a present that waited for the
    // display counts like any lateness.
    const double now_ms = real_now_ms();
    const double nominal_end_ms = frame_start_real_ms + FRAME_BUDGET_MS;
    note_present_held(now_ms, nominal_end_ms);
    // Over the budget, or fixed-delay frames inside that met the music in their holds: no wait.
    // What a late frame ran over shows in the reference, and the frames after it make it up.
    if (elapsed_ms > PACE_THRESHOLD_MS || score_elapsed_ms > PACE_THRESHOLD_MS) {
        return;
    }
    // Where the reference reaches the next frame's time on the score, within the correction.
    const double on_time_end_ms = now_ms + score_now_ms - reference_ms(now_ms);
    const double correction_ms =
        std::clamp(on_time_end_ms - nominal_end_ms, -FRAME_CORRECTION_MS, FRAME_CORRECTION_MS);
    const uint32_t ask_ms = whole_ms(FRAME_BUDGET_MS - elapsed_ms + correction_ms);
    if (ask_ms > 0) {
        sleep_ms(ask_ms);
    }
}

uint32_t begin_frame() {
    const uint32_t t0 = stamp_frame();
    quit_event();
    SDL_RenderClear(renderer);
    return t0;
}

void show_frame() {
    black_rectangles();
    for (int i = 0; i < pending_mark_count; ++i) {
        pending_marks[i].score_ms = score_now_ms;
    }
    present_start_real_ms = real_now_ms();
    SDL_RenderPresent(renderer);
    pending_mark_count = 0;
}

void end_frame(uint32_t t0) {
    show_frame();
    pace_frame(t0);
}

void replace_surface(SDL_Surface*& handle, const char* bmp_path) {
    if (handle != nullptr) {
        SDL_FreeSurface(handle);
    }
    handle = SDL_LoadBMP_RW(SDL_RWFromFile(bmp_path, "rb"), 1);
}

void replace_texture(SDL_Surface* source) {
    if (texture != nullptr) {
        SDL_DestroyTexture(texture);
    }
    texture = SDL_CreateTextureFromSurface(renderer, source);
}

void set_colour_key(SDL_Surface* surface, Uint8 r, Uint8 g, Uint8 b) {
    // A file that failed to load leaves no pixel format to build the key from.
    if (surface != nullptr) {
        SDL_SetColorKey(surface, SDL_TRUE, SDL_MapRGB(surface->format, r, g, b));
    }
}

void start_music(const char* path, int loops) {
    Mix_OpenAudio(AUDIO_FREQUENCY_HZ, AUDIO_SAMPLE_FORMAT, AUDIO_CHANNELS, AUDIO_CHUNK_FRAMES);
    music = Mix_LoadMUS(path);
    Mix_PlayMusic(music, loops);
    if (loops < 0) {
        tune_start_real_ms = real_now_ms();
        tune_start_score_ms = score_now_ms;
        tune_clock = TuneClock();
        following_tune = true;
    }
}

void stop_music() {
    if (following_tune) {
        anchor_reference();
    }
    if (music != nullptr) {
        Mix_FreeMusic(music);
        music = nullptr;
    }
    Mix_CloseAudio();
}

void startup() {
    score_now_ms = 0;
    following_tune = false;
    frames_held = 0;
    pending_mark_count = 0;
    if (SDL_Init(SDL_SUBSYSTEMS) != 0) {
        startup_failed("Couldn't initialize SDL2 : %s\n", false);
    }
    if (!shows_anything(SDL_GetCurrentVideoDriver()) && SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
        // No display (over SSH, on a text console): SDL falls back on a driver that draws
        // unseen. A driver asked for by name is the user's choice.
        SDL_SetError("SDL could start only its %s video driver, which shows nothing", SDL_GetCurrentVideoDriver());
        startup_failed("Couldn't find a display to show the demo on : %s\n", true);
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    window = SDL_CreateWindow("VELTRONAQUIS", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              SCREEN_WIDTH, SCREEN_HEIGHT, SDL_WINDOW_FULLSCREEN);
    if (window == nullptr) {
        startup_failed("Couldn't create the window : %s\n", true);
    }
    SDL_DisplayMode mode = {0, SCREEN_WIDTH, SCREEN_HEIGHT, 0, nullptr};
    SDL_SetWindowDisplayMode(window, &mode);
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
    }
    renderer = SDL_CreateRenderer(window, -1, RENDERER_FLAGS);
    if (renderer == nullptr) {
        startup_failed("Couldn't create the renderer : %s\n", true);
    }
    vsync_on = true;
    // Below 1000/17 Hz a frame synced to the display lasts longer than the pace.
    SDL_DisplayMode shown;
    if (SDL_GetWindowDisplayMode(window, &shown) == 0 && shown.refresh_rate > 0 &&
        shown.refresh_rate * FRAME_BUDGET_MS < 1000) {
        stop_vsync();
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_ShowCursor(SDL_DISABLE);
    // The real clock is the reference from here, so SDL's own start-up takes nothing off the wait.
    anchor_real_ms = real_now_ms();
    anchor_score_ms = 0.0;
    wait_ms(STARTUP_WAIT_MS);
}
