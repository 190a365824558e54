// Test harness: the demo's SDL calls, wrapped at link time, recorded against a virtual clock.
#include "harness.h"

#include <SDL_image.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "runtime.h"
#include "display_model.h"
#include "virtual_clock.h"

namespace harness {
namespace {

// Records the demo's SDL, SDL_image and SDL_mixer calls through linker-wrapped entry points,
// keeping a call log, per-frame draw counts and the lifetimes of surfaces, textures and music
// against the headless virtual clock. Every wrapper builds a Call with make(), which stamps
// sequence, frame index and virtual time and opens the current frame, then stores it with record()
// or, for drawing, record_draw(). SDL_RenderPresent closes the frame, advances the clock and moves
// the frame into frames. All of this lives in one State singleton, which reset() rebuilds,
// clear_logs() partly empties and the public harness functions read. The wrapped SDL_PollEvent
// hands out queued events, the wrapped exit throws Exit so run() can return its status, and
// DemoTest and ScopedDataDir set up the demo and a scratch data directory around each test.
struct PendingEvent {
    // Earliest 0-based poll index at which the event may be delivered; 0 for events queued by
    // time, so only the time condition applies to them.
    uint64_t from_poll;
    // Earliest virtual millisecond for delivery; 0 for events queued by poll index.
    uint32_t from_ms;
    SDL_Event e;
};

// Handles made through the demo's calls, so double frees and stale copies show.
struct Tracker {
    // An address made here is in at most one of alive and released, since made() and release()
    // move it between them.
    std::set<const void*> alive;
    std::set<const void*> released;
    // Counts every non-null make, including an address made again after its release, so it can
    // exceed the number of distinct pointers.
    int made_count = 0;

    // Null results of failed loads are ignored; an address handed out again leaves released, so it
    // no longer reads as stale.
    void made(const void* p) {
        if (p != nullptr) {
            ++made_count;
            alive.insert(p);
            released.erase(p);
        }
    }
    // False when `p` was made here and is already released: the real call must not run.
    bool release(const void* p, const char* what) {
        // A live handle moves to released, so a second release or a later use of the same address
        // is caught.
        if (alive.erase(p) == 1) {
            released.insert(p);
            return true;
        }
        if (released.count(p) != 0) {
            state_misuse(std::string("double release of ") + what);
            return false;
        }
        // Pointers never made here, null included, return true so the real call still runs for
        // them.
        return true;
    }
    // Null is never stale; only an address released and not made or reused since.
    bool stale(const void* p) const { return p != nullptr && released.count(p) != 0; }
    // Made elsewhere (a test's own fixture): a released address handed out again.
    void reused(const void* p) { released.erase(p); }
    // Defined after state(), which it needs in order to append to the misuse list.
    static void state_misuse(const std::string& text);
};

struct State {
    // Virtual milliseconds added at each present, before the wait for the modelled display.
    uint32_t present_cost_ms = 0;
    // Options set by the public setters; reset() brings back these defaults.
    bool keep_draws = true;
    bool real_drawing = true;
    bool stand_in_textures = false;
    bool fail_window = false;
    std::function<void(const Frame&)> present_hook;
    // Kept in the order queued; a poll takes the first eligible entry, not the one due earliest.
    std::deque<PendingEvent> events;
    // Polls since reset(); clear_logs() keeps it, so poll indexes keep counting from the start-up
    // polls.
    uint64_t polls = 0;
    std::vector<Call> log;
    std::vector<Frame> frames;
    // The frame being drawn; frame_started tells whether its start_ms has been stamped yet.
    Frame current;
    bool frame_started = false;
    // Last colour given to SDL_SetRenderDrawColor, copied into Clear, Line and FillRect records.
    SDL_Color draw_colour = {0, 0, 0, 0};
    // Last colour mod per texture address, attached to each copy of that texture.
    std::map<const void*, SDL_Color> colour_mods;
    std::map<const void*, const char*> names;  // rwops, surfaces, textures, music -> file
    Tracker surfaces, textures, tunes;
    std::vector<std::string> misuse;
    // Next sequence number; unkept draws use one too and clear_logs() does not reset it, so gaps
    // between logged seq values mark draw calls.
    uint64_t seq = 0;
};

// A function-local static, built on first use, so any wrapper can reach it whenever the linker
// routes a call here.
State& state() {
    static State s;
    return s;
}

// Names live as long as the process, so calls can point at them.
const char* intern(const std::string& text) {
    // Set nodes never move, so each returned c_str() stays valid; equal texts share one pointer,
    // and reset() does not empty the set.
    static std::set<std::string> names;
    return names.insert(text).first->c_str();
}

void Tracker::state_misuse(const std::string& text) {
    state().misuse.push_back(text);
}

// Empty text for addresses never named, such as handles made without the wrapped loaders.
const char* name_of(const void* p) {
    const auto it = state().names.find(p);
    return it == state().names.end() ? "" : it->second;
}

// Only the first recorded call after a present stamps the frame's start time; later calls leave
// it.
void touch_frame() {
    State& s = state();
    if (!s.frame_started) {
        s.frame_started = true;
        s.current.start_ms = headless::now_ms();
    }
}

// frame is frames.size(), the presents since the last clear_logs: after three presents a call gets
// 3, and so does the fourth Present, which ends that frame.
Call make(Op op) {
    touch_frame();
    Call c;
    c.op = op;
    c.seq = state().seq++;
    c.frame = state().frames.size();
    c.time_ms = headless::now_ms();
    return c;
}

// Only the log; draw calls go through record_draw into the current frame instead, which is why
// log() holds no draws.
void record(Call c) {
    state().log.push_back(std::move(c));
}

// Counts a draw call; true when its details are to be recorded too. Long runs keep no
// draws, and skipping the record there keeps whole cycles fast under the sanitizers.
bool count_draw(Op op) {
    State& s = state();
    if (s.keep_draws) {
        return true;
    }
    touch_frame();
    // The sequence number is still used up, so seq values match whether draws are kept or not.
    ++s.seq;
    // DrawColor, FillRect and ColorMod change no counter here; they only take a seq.
    switch (op) {
    case Op::Clear: ++s.current.clears; break;
    case Op::Copy:
    case Op::CopyEx: ++s.current.copies; break;
    case Op::Line: ++s.current.lines; break;
    default: break;
    }
    return false;
}

void record_draw(const Call& c) {
    State& s = state();
    // When draws are kept, count_draw returns before counting and the counters are bumped here, so
    // each draw is counted once either way.
    switch (c.op) {
    case Op::Clear: ++s.current.clears; break;
    case Op::Copy:
    case Op::CopyEx: ++s.current.copies; break;
    case Op::Line: ++s.current.lines; break;
    default: break;
    }
    s.current.draws.push_back(c);
}

// A null rectangle clears the flag and leaves out at its zero default; SDL reads a null rectangle
// as the whole texture or target.
void set_rect(SDL_Rect& out, bool& has, const SDL_Rect* in) {
    has = in != nullptr;
    if (in != nullptr) {
        out = *in;
    }
}

SDL_Event make_event(Uint32 type) {
    SDL_Event e;
    // SDL_zero clears the whole union first, so fields the helpers do not set read as zero.
    SDL_zero(e);
    e.type = type;
    return e;
}

// A texture with no recorded mod keeps Call's default of opaque white.
Call copy_call(Op op, SDL_Texture* t, const SDL_Rect* src, const SDL_Rect* dst) {
    auto& s = state();
    Call c = make(op);
    c.handle = t;
    c.name = name_of(t);
    set_rect(c.src, c.has_src, src);
    set_rect(c.dst, c.has_dst, dst);
    const auto mod = s.colour_mods.find(t);
    if (mod != s.colour_mods.end()) {
        c.colour_mod = mod->second;
    }
    return c;
}

// True when the copy would read a released texture, which is then reported.
bool stale_copy(SDL_Texture* t) {
    if (state().textures.stale(t)) {
        Tracker::state_misuse("copy from a released texture");
        return true;
    }
    return false;
}

}  // namespace

// Assigning a fresh State drops trackers, names, queued events, logs and options; interned texts
// survive.
void reset() {
    State& s = state();
    s = State();
    headless::reset_clock();
    headless::model_display(0.0);
}

// Tracked handles, names, colour mods, queued events, the poll count, seq and the clock all stay,
// so handles loaded before the clear can still be freed and checked.
void clear_logs() {
    State& s = state();
    s.log.clear();
    s.frames.clear();
    s.current = Frame();
    s.frame_started = false;
    s.misuse.clear();
}

void keep_draws(bool on) { state().keep_draws = on; }
void draw_for_real(bool on) { state().real_drawing = on; }
void stand_in_textures(bool on) { state().stand_in_textures = on; }
void set_present_cost(uint32_t ms) { state().present_cost_ms = ms; }
void fail_window(bool on) { state().fail_window = on; }
void on_present(std::function<void(const Frame&)> hook) { state().present_hook = std::move(hook); }

// from_ms is 0, so only the poll index gates it: index 3 with nothing else queued makes polls 0 to
// 2 return 0 and poll 3 deliver it.
void queue_event_at_poll(uint64_t poll_index, const SDL_Event& e) {
    state().events.push_back({poll_index, 0, e});
}
// from_poll is 0, which every poll passes, so the first poll once the clock reaches ms delivers
// it.
void queue_event_at_time(uint32_t ms, const SDL_Event& e) {
    state().events.push_back({0, ms, e});
}

SDL_Event key_down(SDL_Keycode key) {
    SDL_Event e = make_event(SDL_KEYDOWN);
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    return e;
}
SDL_Event key_up(SDL_Keycode key) {
    SDL_Event e = make_event(SDL_KEYUP);
    e.key.state = SDL_RELEASED;
    e.key.keysym.sym = key;
    return e;
}
SDL_Event mouse_down(Uint8 button) {
    SDL_Event e = make_event(SDL_MOUSEBUTTONDOWN);
    e.button.button = button;
    e.button.state = SDL_PRESSED;
    return e;
}
SDL_Event mouse_up(Uint8 button) {
    SDL_Event e = make_event(SDL_MOUSEBUTTONUP);
    e.button.button = button;
    e.button.state = SDL_RELEASED;
    return e;
}
SDL_Event mouse_motion() { return make_event(SDL_MOUSEMOTION); }
SDL_Event window_close() { return make_event(SDL_QUIT); }

uint32_t now_ms() { return headless::now_ms(); }
uint64_t poll_count() { return state().polls; }
const std::vector<Call>& log() { return state().log; }
const std::vector<Frame>& frames() { return state().frames; }
const Frame& current_frame() { return state().current; }
int alive_surfaces() { return static_cast<int>(state().surfaces.alive.size()); }
int alive_textures() { return static_cast<int>(state().textures.alive.size()); }
int alive_music() { return static_cast<int>(state().tunes.alive.size()); }
int made_surfaces() { return state().surfaces.made_count; }
int made_textures() { return state().textures.made_count; }
int made_music() { return state().tunes.made_count; }
const std::vector<std::string>& misuse() { return state().misuse; }

// A filtered copy in log order; draw ops never match, since draws are not in the log.
std::vector<Call> calls(Op op) {
    std::vector<Call> out;
    for (const Call& c : state().log) {
        if (c.op == op) {
            out.push_back(c);
        }
    }
    return out;
}

// Only Exit is caught; any other exception leaves run for the test framework to handle.
int run(const std::function<void()>& body) {
    try {
        body();
    } catch (const Exit& e) {
        return e.status;
    }
    return -1;
}

}  // namespace harness

int main(int argc, char** argv) {
    // A delay is recorded like any other call, before the clock moves.
    headless::on_delay([](uint32_t ms) {
        harness::Call c = harness::make(harness::Op::Delay);
        c.v[0] = static_cast<int32_t>(ms);
        harness::record(c);
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

void DemoTest::SetUp() {
    // Set before start-up so the demo's SDL_Init picks the dummy video and audio drivers and the
    // software renderer; the overwrite flag 1 replaces any value from the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    harness::reset();
    // ASSERT_EQ returns from SetUp on failure; a start-up that called exit yields its status
    // instead of -1.
    ASSERT_EQ(harness::run(startup), -1) << "start-up exited";
    // Start-up calls leave the logs, but the clock, tracked handles and options stay.
    harness::clear_logs();
}

void DemoTest::TearDown() {
    // Draws are not kept during shutdown, so its frames hold only counts; the status from end's
    // exit is not checked.
    harness::keep_draws(false);
    harness::run(end);
}

ScopedDataDir::ScopedDataDir(const std::vector<std::string>& missing,
                             const std::vector<std::pair<std::string, std::string>>& replaced) {
    namespace fs = std::filesystem;
    previous_ = fs::current_path().string();
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array;
    // scratch_ copies the name it made.
    char pattern[] = "/tmp/veltronaquis-data-XXXXXX";
    scratch_ = mkdtemp(pattern);
    // Both directories exist in the scratch copy even when the real one lacks them, so replaced
    // files can be written under them; existing contents are copied recursively.
    for (const char* dir : {"gfx", "sfx"}) {
        fs::create_directories(fs::path(scratch_) / dir);
        if (fs::exists(fs::path(previous_) / dir)) {
            fs::copy(fs::path(previous_) / dir, fs::path(scratch_) / dir, fs::copy_options::recursive);
        }
    }
    // Paths are relative to the scratch root; fs::remove returns false without throwing for a file
    // already absent.
    for (const std::string& file : missing) {
        fs::remove(fs::path(scratch_) / file);
    }
    // Written after the removals, so a file named in both lists ends up present with the new
    // contents.
    for (const auto& [file, contents] : replaced) {
        std::ofstream(fs::path(scratch_) / file, std::ios::binary | std::ios::trunc) << contents;
    }
    // Changing directory last makes the demo's relative loads read the scratch copy while this
    // object lives.
    fs::current_path(scratch_);
}

ScopedDataDir::~ScopedDataDir() {
    namespace fs = std::filesystem;
    // The old directory comes back before the removal, and the error_code overload keeps
    // remove_all from throwing out of the destructor.
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
}

// ---------------------------------------------------------------------------
// The wrapped calls. Each records itself, then forwards to SDL where that matters.

using harness::Call;
using harness::Op;
using harness::record;
using harness::record_draw;
using harness::state;

extern "C" {

// Under the GNU linker's --wrap option, references to a wrapped symbol bind to its __wrap_ version
// and __real_ names bind to the library function, so these declarations reach SDL, SDL_image and
// SDL_mixer themselves.
int __real_SDL_Init(Uint32 flags);
void __real_SDL_Quit(void);
SDL_Window* __real_SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags);
void __real_SDL_DestroyWindow(SDL_Window* w);
int __real_SDL_SetWindowDisplayMode(SDL_Window* w, const SDL_DisplayMode* mode);
SDL_Renderer* __real_SDL_CreateRenderer(SDL_Window* w, int index, Uint32 flags);
void __real_SDL_DestroyRenderer(SDL_Renderer* r);
int __real_SDL_ShowCursor(int toggle);
int __real_SDL_SetRenderDrawColor(SDL_Renderer* r, Uint8 red, Uint8 g, Uint8 b, Uint8 a);
int __real_SDL_RenderClear(SDL_Renderer* r);
int __real_SDL_RenderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* s, const SDL_Rect* d);
int __real_SDL_RenderCopyEx(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* s, const SDL_Rect* d,
                            const double angle, const SDL_Point* centre, const SDL_RendererFlip flip);
int __real_SDL_RenderDrawLine(SDL_Renderer* r, int x1, int y1, int x2, int y2);
int __real_SDL_RenderFillRect(SDL_Renderer* r, const SDL_Rect* rect);
int __real_SDL_SetTextureColorMod(SDL_Texture* t, Uint8 red, Uint8 g, Uint8 b);
void __real_SDL_RenderPresent(SDL_Renderer* r);
SDL_RWops* __real_SDL_RWFromFile(const char* file, const char* mode);
SDL_Surface* __real_SDL_LoadBMP_RW(SDL_RWops* src, int freesrc);
SDL_Surface* __real_IMG_Load(const char* file);
void __real_SDL_FreeSurface(SDL_Surface* s);
int __real_SDL_SetColorKey(SDL_Surface* s, int flag, Uint32 key);
SDL_Texture* __real_SDL_CreateTextureFromSurface(SDL_Renderer* r, SDL_Surface* s);
void __real_SDL_DestroyTexture(SDL_Texture* t);
SDL_Surface* __real_SDL_CreateRGBSurfaceWithFormat(Uint32 flags, int w, int h, int depth, Uint32 format);
SDL_Surface* __real_SDL_ConvertSurfaceFormat(SDL_Surface* s, Uint32 format, Uint32 flags);
SDL_Texture* __real_SDL_CreateTexture(SDL_Renderer* r, Uint32 format, int access, int w, int h);
int __real_Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize);
void __real_Mix_CloseAudio(void);
Mix_Music* __real_Mix_LoadMUS(const char* file);
int __real_Mix_PlayMusic(Mix_Music* m, int loops);
void __real_Mix_FreeMusic(Mix_Music* m);
int __real_Mix_VolumeMusic(int volume);

int __wrap_SDL_Init(Uint32 flags) {
    Call c = harness::make(Op::Init);
    c.v[0] = static_cast<int32_t>(flags);
    // The call is stamped before SDL_Init runs; v[1] holds its return value.
    const int result = __real_SDL_Init(flags);
    c.v[1] = result;
    record(c);
    return result;
}

void __wrap_SDL_Quit(void) {
    record(harness::make(Op::Quit));
    __real_SDL_Quit();
}

void __wrap_SDL_LogError(int category, const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    // The text is cut to at most 1023 characters; the format string, not the text, becomes name,
    // so tests can match a message whatever its arguments, while the text still goes to stderr.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Call c = harness::make(Op::LogError);
    c.v[0] = category;
    c.name = harness::intern(fmt);
    record(c);
    std::fputs(text, stderr);
}

SDL_Window* __wrap_SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    SDL_Window* win = nullptr;
    // No window is made and SDL's error text is set, so the demo's error path can read it with
    // SDL_GetError; the call is recorded with a null handle either way.
    if (state().fail_window) {
        SDL_SetError("no window in this test");
    } else {
        win = __real_SDL_CreateWindow(title, x, y, w, h, flags);
    }
    Call c = harness::make(Op::CreateWindow);
    c.name = harness::intern(title != nullptr ? title : "");
    c.v[0] = x;
    c.v[1] = y;
    c.v[2] = w;
    c.v[3] = h;
    c.v[4] = static_cast<int32_t>(flags);
    c.handle = win;
    record(c);
    return win;
}

void __wrap_SDL_DestroyWindow(SDL_Window* w) {
    Call c = harness::make(Op::DestroyWindow);
    c.handle = w;
    record(c);
    __real_SDL_DestroyWindow(w);
}

int __wrap_SDL_SetWindowDisplayMode(SDL_Window* w, const SDL_DisplayMode* mode) {
    Call c = harness::make(Op::SetDisplayMode);
    c.handle = w;
    // Without a mode all five values stay 0; v[4] records only whether driverdata was set.
    if (mode != nullptr) {
        c.v[0] = static_cast<int32_t>(mode->format);
        c.v[1] = mode->w;
        c.v[2] = mode->h;
        c.v[3] = mode->refresh_rate;
        c.v[4] = mode->driverdata != nullptr;
    }
    record(c);
    return __real_SDL_SetWindowDisplayMode(w, mode);
}

SDL_Renderer* __wrap_SDL_CreateRenderer(SDL_Window* w, int index, Uint32 flags) {
    // Made before stamping, so the record carries the handle.
    SDL_Renderer* r = __real_SDL_CreateRenderer(w, index, flags);
    Call c = harness::make(Op::CreateRenderer);
    c.v[0] = index;
    c.v[1] = static_cast<int32_t>(flags);
    c.handle = r;
    record(c);
    return r;
}

void __wrap_SDL_DestroyRenderer(SDL_Renderer* r) {
    Call c = harness::make(Op::DestroyRenderer);
    c.handle = r;
    record(c);
    __real_SDL_DestroyRenderer(r);
}

int __wrap_SDL_ShowCursor(int toggle) {
    Call c = harness::make(Op::ShowCursor);
    c.v[0] = toggle;
    record(c);
    return __real_SDL_ShowCursor(toggle);
}

int __wrap_SDL_PollEvent(SDL_Event* e) {
    auto& s = state();
    Call c = harness::make(Op::Poll);
    c.v[0] = 0;
    // Queue order decides: the first entry whose poll index and time have both been reached is
    // delivered and removed, and at most one event leaves per poll.
    for (auto it = s.events.begin(); it != s.events.end(); ++it) {
        if (it->from_poll <= s.polls && it->from_ms <= headless::now_ms()) {
            // A null pointer still consumes the matching event here.
            if (e != nullptr) {
                *e = it->e;
            }
            c.v[0] = 1;
            c.v[1] = static_cast<int32_t>(it->e.type);
            s.events.erase(it);
            break;
        }
    }
    // The counter rises after the check, so the first poll has index 0; v[0] is both the recorded
    // result and the return value.
    ++s.polls;
    ++s.current.polls;
    record(c);
    return c.v[0];
}

int __wrap_SDL_SetRenderDrawColor(SDL_Renderer* r, Uint8 red, Uint8 g, Uint8 b, Uint8 a) {
    auto& s = state();
    // Kept even when draws are not, so later Clear, Line and FillRect records carry it.
    s.draw_colour = {red, g, b, a};
    if (harness::count_draw(Op::DrawColor)) {
        Call c = harness::make(Op::DrawColor);
        c.draw_colour = s.draw_colour;
        record_draw(c);
    }
    // Without real drawing each render wrapper returns 0, SDL's success value, and the renderer is
    // left untouched.
    return s.real_drawing ? __real_SDL_SetRenderDrawColor(r, red, g, b, a) : 0;
}

int __wrap_SDL_RenderClear(SDL_Renderer* r) {
    auto& s = state();
    if (harness::count_draw(Op::Clear)) {
        Call c = harness::make(Op::Clear);
        c.draw_colour = s.draw_colour;
        record_draw(c);
    }
    return s.real_drawing ? __real_SDL_RenderClear(r) : 0;
}

int __wrap_SDL_RenderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_Rect* dst) {
    // Checked before counting, so the misuse is reported even when draws are not kept; a stale
    // copy is still counted and recorded but never reaches SDL.
    const bool stale = harness::stale_copy(t);
    if (harness::count_draw(Op::Copy)) {
        record_draw(harness::copy_call(Op::Copy, t, src, dst));
    }
    return state().real_drawing && !stale ? __real_SDL_RenderCopy(r, t, src, dst) : 0;
}

int __wrap_SDL_RenderCopyEx(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_Rect* dst,
                            const double angle, const SDL_Point* centre, const SDL_RendererFlip flip) {
    const bool stale = harness::stale_copy(t);
    if (harness::count_draw(Op::CopyEx)) {
        Call c = harness::copy_call(Op::CopyEx, t, src, dst);
        c.angle = angle;
        c.flip = flip;
        // Only whether a centre point was given is kept, not its coordinates.
        c.v[0] = centre != nullptr;
        record_draw(c);
    }
    return state().real_drawing && !stale ? __real_SDL_RenderCopyEx(r, t, src, dst, angle, centre, flip)
                                          : 0;
}

int __wrap_SDL_RenderDrawLine(SDL_Renderer* r, int x1, int y1, int x2, int y2) {
    auto& s = state();
    if (harness::count_draw(Op::Line)) {
        Call c = harness::make(Op::Line);
        c.v[0] = x1;
        c.v[1] = y1;
        c.v[2] = x2;
        c.v[3] = y2;
        c.draw_colour = s.draw_colour;
        record_draw(c);
    }
    return s.real_drawing ? __real_SDL_RenderDrawLine(r, x1, y1, x2, y2) : 0;
}

int __wrap_SDL_RenderFillRect(SDL_Renderer* r, const SDL_Rect* rect) {
    auto& s = state();
    if (harness::count_draw(Op::FillRect)) {
        Call c = harness::make(Op::FillRect);
        harness::set_rect(c.dst, c.has_dst, rect);
        c.draw_colour = s.draw_colour;
        record_draw(c);
    }
    return s.real_drawing ? __real_SDL_RenderFillRect(r, rect) : 0;
}

int __wrap_SDL_SetTextureColorMod(SDL_Texture* t, Uint8 red, Uint8 g, Uint8 b) {
    auto& s = state();
    // Stored before the stale check, and attached to every later copy of this address until a new
    // texture takes it.
    s.colour_mods[t] = {red, g, b, 255};
    if (harness::count_draw(Op::ColorMod)) {
        Call c = harness::make(Op::ColorMod);
        c.handle = t;
        c.colour_mod = {red, g, b, 255};
        record_draw(c);
    }
    // A released texture gets -1 without reaching SDL; the call is still recorded.
    if (s.textures.stale(t)) {
        harness::Tracker::state_misuse("colour mod on a released texture");
        return -1;
    }
    return __real_SDL_SetTextureColorMod(t, red, g, b);
}

void __wrap_SDL_RenderPresent(SDL_Renderer* r) {
    auto& s = state();
    Call c = harness::make(Op::Present);
    // The Present call goes to the log, not the frame's draws, and carries the index of the frame
    // it ends.
    record(c);
    if (s.real_drawing) {
        __real_SDL_RenderPresent(r);
    }
    // The clock first moves by the set cost, then by the wait headless::until_refresh_ms reports
    // for the current time, rounded up to whole microseconds: a reported 11.6667 ms moves it 11667
    // µs.
    headless::advance_clock(s.present_cost_ms);
    const double wait_us = 1000.0 * headless::until_refresh_ms(static_cast<double>(headless::now_us()) / 1000.0);
    headless::advance_clock_us(static_cast<uint64_t>(std::ceil(wait_us)));
    // The moved-from current is replaced with a fresh Frame, and frame_started cleared so the next
    // call stamps a new start time.
    s.frames.push_back(std::move(s.current));
    s.current = harness::Frame();
    s.frame_started = false;
    // The hook sees the finished frame with its draws; when draws are not kept they are dropped
    // only after it returns.
    if (s.present_hook) {
        s.present_hook(s.frames.back());
    }
    if (!s.keep_draws) {
        s.frames.back().draws.clear();
        s.frames.back().draws.shrink_to_fit();
    }
}

SDL_RWops* __wrap_SDL_RWFromFile(const char* file, const char* mode) {
    SDL_RWops* rw = __real_SDL_RWFromFile(file, mode);
    Call c = harness::make(Op::OpenFile);
    c.name = harness::intern(file != nullptr ? file : "");
    c.handle = rw;
    // v[0] is 1 only for the exact mode "rb".
    c.v[0] = mode != nullptr && std::string(mode) == "rb";
    record(c);
    // The file name is kept against the rwops so SDL_LoadBMP_RW can tell which file it reads.
    if (rw != nullptr) {
        state().names[rw] = c.name;
    }
    return rw;
}

SDL_Surface* __wrap_SDL_LoadBMP_RW(SDL_RWops* src, int freesrc) {
    // Looked up before the load, since with freesrc set SDL closes the rwops and its address can
    // be handed out again; the entry is erased afterwards either way.
    const char* file = harness::name_of(src);
    SDL_Surface* surface = __real_SDL_LoadBMP_RW(src, freesrc);
    Call c = harness::make(Op::LoadBmp);
    c.name = file;
    c.handle = surface;
    c.v[0] = freesrc;
    record(c);
    state().names.erase(src);
    // The surface takes the file name, so frees, colour keys and textures made from it trace back
    // to the file.
    if (surface != nullptr) {
        state().names[surface] = file;
        state().surfaces.made(surface);
    }
    return surface;
}

SDL_Surface* __wrap_IMG_Load(const char* file) {
    SDL_Surface* surface = __real_IMG_Load(file);
    Call c = harness::make(Op::LoadImage);
    c.name = harness::intern(file != nullptr ? file : "");
    c.handle = surface;
    record(c);
    // A failed load is logged with a null handle and left untracked.
    if (surface != nullptr) {
        state().names[surface] = c.name;
        state().surfaces.made(surface);
    }
    return surface;
}

void __wrap_SDL_FreeSurface(SDL_Surface* s) {
    Call c = harness::make(Op::FreeSurface);
    c.handle = s;
    c.name = harness::name_of(s);
    // Recorded first, with the name read while the address is still mapped; a second free is
    // reported as misuse and not passed to SDL.
    record(c);
    if (state().surfaces.release(s, "surface")) {
        __real_SDL_FreeSurface(s);
    }
}

int __wrap_SDL_SetColorKey(SDL_Surface* s, int flag, Uint32 key) {
    Call c = harness::make(Op::ColorKey);
    c.handle = s;
    c.name = harness::name_of(s);
    c.v[0] = flag;
    c.v[1] = static_cast<int32_t>(key);
    if (s != nullptr) {
        Uint8 r = 0;
        Uint8 g = 0;
        Uint8 b = 0;
        // The key is decoded through the surface's pixel format into v[2], v[3] and v[4], so tests
        // can check its colour whatever the format.
        SDL_GetRGB(key, s->format, &r, &g, &b);
        c.v[2] = r;
        c.v[3] = g;
        c.v[4] = b;
    }
    record(c);
    if (s == nullptr) {
        // The key's colour is mapped through the surface's format: a null one was dereferenced.
        harness::Tracker::state_misuse("colour key on a null surface");
        return -1;
    }
    // A released surface is reported and gets -1 without reaching SDL.
    if (state().surfaces.stale(s)) {
        harness::Tracker::state_misuse("colour key on a released surface");
        return -1;
    }
    return __real_SDL_SetColorKey(s, flag, key);
}

SDL_Texture* __wrap_SDL_CreateTextureFromSurface(SDL_Renderer* r, SDL_Surface* s) {
    // A released surface is reported here and gets no real call below, so the result is null.
    if (state().surfaces.stale(s)) {
        harness::Tracker::state_misuse("texture from a released surface");
    }
    // Made once through the real call, so it is neither logged nor tracked, and kept for the whole
    // process.
    static SDL_Surface* const stand_in =
        __real_SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* source = s != nullptr && state().stand_in_textures ? stand_in : s;
    SDL_Texture* t = state().surfaces.stale(s) ? nullptr : __real_SDL_CreateTextureFromSurface(r, source);
    Call c = harness::make(Op::CreateTexture);
    c.handle = t;
    // The texture takes the surface's file name; v[0] records whether a surface was given.
    c.name = harness::name_of(s);
    c.v[0] = s != nullptr;
    record(c);
    if (t != nullptr) {
        state().names[t] = c.name;
        // A new texture at a recycled address starts without the old one's colour mod.
        state().colour_mods.erase(t);
        state().textures.made(t);
    }
    return t;
}

void __wrap_SDL_DestroyTexture(SDL_Texture* t) {
    Call c = harness::make(Op::DestroyTexture);
    c.handle = t;
    c.name = harness::name_of(t);
    record(c);
    // As with surfaces, a second destroy is reported and kept from SDL.
    if (state().textures.release(t, "texture")) {
        __real_SDL_DestroyTexture(t);
    }
}

// Surfaces and textures the tests make for themselves are not tracked, but they may get
// the address of one the demo released, which must then not count as released any more.
SDL_Surface* __wrap_SDL_CreateRGBSurfaceWithFormat(Uint32 flags, int w, int h, int depth, Uint32 format) {
    SDL_Surface* s = __real_SDL_CreateRGBSurfaceWithFormat(flags, w, h, depth, format);
    state().surfaces.reused(s);
    return s;
}

SDL_Surface* __wrap_SDL_ConvertSurfaceFormat(SDL_Surface* src, Uint32 format, Uint32 flags) {
    SDL_Surface* s = __real_SDL_ConvertSurfaceFormat(src, format, flags);
    state().surfaces.reused(s);
    return s;
}

SDL_Texture* __wrap_SDL_CreateTexture(SDL_Renderer* r, Uint32 format, int access, int w, int h) {
    SDL_Texture* t = __real_SDL_CreateTexture(r, format, access, w, h);
    state().textures.reused(t);
    return t;
}

int __wrap_Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize) {
    Call c = harness::make(Op::OpenAudio);
    c.v[0] = frequency;
    c.v[1] = format;
    c.v[2] = channels;
    c.v[3] = chunksize;
    // The result goes into v[4] before recording, so the log shows whether audio opened.
    c.v[4] = __real_Mix_OpenAudio(frequency, format, channels, chunksize);
    record(c);
    return c.v[4];
}

void __wrap_Mix_CloseAudio(void) {
    record(harness::make(Op::CloseAudio));
    __real_Mix_CloseAudio();
}

Mix_Music* __wrap_Mix_LoadMUS(const char* file) {
    Mix_Music* m = __real_Mix_LoadMUS(file);
    Call c = harness::make(Op::LoadMusic);
    c.name = harness::intern(file != nullptr ? file : "");
    c.handle = m;
    record(c);
    // A failed load is logged with a null handle and left untracked.
    if (m != nullptr) {
        state().names[m] = c.name;
        state().tunes.made(m);
    }
    return m;
}

int __wrap_Mix_PlayMusic(Mix_Music* m, int loops) {
    Call c = harness::make(Op::PlayMusic);
    c.handle = m;
    c.name = harness::name_of(m);
    c.v[0] = loops;
    record(c);
    // Released music is reported and gets -1; headless::music_played hears only of plays that
    // reach SDL_mixer.
    if (state().tunes.stale(m)) {
        harness::Tracker::state_misuse("play of released music");
        return -1;
    }
    headless::music_played();
    return __real_Mix_PlayMusic(m, loops);
}

void __wrap_Mix_FreeMusic(Mix_Music* m) {
    Call c = harness::make(Op::FreeMusic);
    c.handle = m;
    c.name = harness::name_of(m);
    record(c);
    // A second free of the same music is reported and not passed on.
    if (state().tunes.release(m, "music")) {
        __real_Mix_FreeMusic(m);
    }
}

int __wrap_Mix_VolumeMusic(int volume) {
    Call c = harness::make(Op::VolumeMusic);
    c.v[0] = volume;
    record(c);
    return __real_Mix_VolumeMusic(volume);
}

// glibc declares exit noexcept, so this throw crosses frames compiled as if it could not
// happen there. That is fine while end() and startup() hold no locals with destructors: a
// frame with cleanups around a noexcept call has no unwind entry for it, and the throw
// would end in std::terminate. The quit tests run through every scene, also under ASan.
[[noreturn]] void __wrap_exit(int status) {
    Call c = harness::make(Op::Exit);
    c.v[0] = status;
    record(c);
    // The Exit record is in the log before the throw; the status travels in Exit to run(), which
    // returns it.
    throw harness::Exit{status};
}

}  // extern "C"

namespace harness {

void write_silent_mp3(const char* path) {
    // Twenty MPEG-1 layer III frames, 128 kbit/s at 44.1 kHz, with empty side info: silence.
    constexpr unsigned char HEADER[] = {0xFF, 0xFB, 0x90, 0x00};
    // Bytes per frame, header included, so twenty frames make 8340 bytes, each frame zero after
    // its header.
    constexpr size_t FRAME_BYTES = 417;
    // The file is closed when out leaves scope, so it is complete once the function returns.
    std::ofstream out(path, std::ios::binary);
    for (int n = 0; n < 20; ++n) {
        out.write(reinterpret_cast<const char*>(HEADER), sizeof HEADER);
        out << std::string(FRAME_BYTES - sizeof HEADER, '\0');
    }
}

void write_plain_bmp(const char* path, int w, int h) {
    // Made through the real calls, so fixtures leave nothing in the logs.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    // Every pixel gets grey 200, 200, 200, mapped through the surface's own format.
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 200, 200));
    // With freesrc 1, SDL_SaveBMP_RW closes the rwops; the real RWFromFile and FreeSurface keep
    // OpenFile and FreeSurface records and file names out of the state.
    SDL_SaveBMP_RW(s, __real_SDL_RWFromFile(path, "wb"), 1);
    __real_SDL_FreeSurface(s);
}

}  // namespace harness
