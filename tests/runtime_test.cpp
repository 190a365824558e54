// Start-up, quit poll, shutdown order, pacing, letterbox and the program directory.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "harness.h"
#include "runtime.h"
#include "timeline.h"
#include "display_model.h"
#include "virtual_clock.h"

using harness::Op;

namespace {

// Keeps only each call's op, in log order, so a sequence of calls can be compared without their
// arguments.
std::vector<Op> ops_of(const std::vector<harness::Call>& calls) {
    std::vector<Op> ops;
    for (const auto& c : calls) {
        ops.push_back(c.op);
    }
    return ops;
}

// A short silent WAV the music calls can load like any tune.
void write_silent_wav(const char* path) {
    // 4410 sample frames of 16-bit stereo at 4 bytes each make 17640 bytes, a tenth of a second at
    // 44100 Hz.
    const uint32_t data_bytes = 4410 * 4;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of the fmt chunk and
    // 8 of the data chunk's header make 36, plus the samples.
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    // A 16-byte fmt chunk: format 1 (PCM), 2 channels, 44100 samples a second.
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    // Byte rate is the rate times the block size; each block is 4 bytes (2 channels of 2 bytes),
    // and each sample is 16 bits.
    u32(44100 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    // Zero bytes are silence in signed 16-bit PCM.
    out << std::string(data_bytes, '\0');
}

}  // namespace

TEST_F(DemoTest, PacedFramesWaitOutTheBudgetAndMakeUpALateOne2msAFrame) {
    using Waits = std::vector<int32_t>;
    // Each call clears the logs, starts a frame, lets the frame's work take `ms` on the virtual
    // clock, paces it and returns the waits asked for.
    const auto frame_taking = [](uint32_t ms) {
        harness::clear_logs();
        const uint32_t t0 = stamp_frame();
        headless::advance_clock(ms);
        pace_frame(t0);
        Waits waits;
        for (const auto& d : harness::calls(Op::Delay)) {
            waits.push_back(d.v[0]);
        }
        return waits;
    };
    // A frame that takes no time waits out the whole 17 ms budget; one that takes 16 ms waits the
    // 1 ms left.
    EXPECT_EQ(frame_taking(0), Waits{17});
    EXPECT_EQ(frame_taking(16), Waits{1});
    EXPECT_EQ(frame_taking(17), Waits{}) << "exactly the budget";
    // Neither a frame of exactly the budget nor a late one waits, but the late one leaves 25 - 17
    // = 8 ms owed.
    EXPECT_EQ(frame_taking(25), Waits{}) << "8 ms over";
    // The 8 ms owed is taken 2 ms at a time from the next four waits (4 x 2 = 8), so the fifth is
    // back to the full 17.
    for (const int32_t wait : {15, 15, 15, 15, 17}) {
        EXPECT_EQ(frame_taking(0), Waits{wait}) << "made up 2 ms a frame, nothing skipped";
    }
}

TEST_F(DemoTest, LateWaitsAndASlowFrameAreMadeUp) {
    // Every wait oversleeps by 0.3 ms, as SDL_Delay does on Linux, and more.
    headless::oversleep_us(300);
    // Each frame does no work, so its whole length is the pacing wait plus the oversleep.
    const auto paced_frames = [](int n) {
        for (int i = 0; i < n; ++i) {
            end_frame(begin_frame());
        }
    };
    uint32_t start = harness::now_ms();
    paced_frames(1000);
    // 1000 frames come to 1000 x 17 ms. Had each 0.3 ms oversleep added up, they would have been
    // 300 ms longer.
    EXPECT_NEAR(harness::now_ms() - start, 17000, 1);

    start = harness::now_ms();
    const uint32_t t0 = begin_frame();
    headless::advance_clock(25);
    end_frame(t0);
    paced_frames(100);
    // The 25 ms frame and the 100 after it together take the 101 budgets: its 8 ms over is made
    // up, not carried.
    EXPECT_NEAR(harness::now_ms() - start, 101 * 17, 1);
}

TEST_F(DemoTest, OnDisplaysThatSyncPresentsPacedFramesKeepThePaceAndTheMusic) {
    struct Case {
        double refresh_hz;
        bool told;  // the display mode says the rate
    };
    for (const Case c : {Case{60, true}, Case{50, true}, Case{50, false}}) {
        harness::reset();
        headless::model_display(c.refresh_hz, c.told);
        // The run gives -1 when the function returns without exiting, as against the 1 of a failed
        // start-up and the 0 of a quit.
        ASSERT_EQ(harness::run(startup), -1);
        // Slower than the pace: vsync goes off, at once where the display mode says so.
        EXPECT_EQ(headless::vsync_turned_off(), c.refresh_hz == 50 && c.told);
        start_music("sfx/no-such-tune.mp3", -1);
        const uint32_t start_ms = harness::now_ms();
        const uint32_t start_score_ms = score_ms();
        int presents = 0;
        uint32_t worst_ms = 0;
        harness::on_present([&](const harness::Frame&) {
            // From the 100th frame on: a slow display found from its presents has held ten
            // frames 3 ms each before vsync went off.
            if (++presents >= 100) {
                // Score time gone by minus real time gone by: positive when the score runs ahead
                // of what is presented.
                const int32_t off_ms = static_cast<int32_t>((score_ms() - start_score_ms) - (harness::now_ms() - start_ms));
                worst_ms = std::max(worst_ms, static_cast<uint32_t>(std::abs(off_ms)));
            }
        });
        for (int i = 0; i < 1000; ++i) {
            end_frame(begin_frame());
        }
        harness::on_present(nullptr);
        // The allowance is one frame, so both display rates have to keep 1000 frames at the 17 ms
        // pace.
        EXPECT_NEAR(harness::now_ms() - start_ms, 17000, 17) << c.refresh_hz << " Hz";
        EXPECT_LE(worst_ms, FRAME_BUDGET_MS) << c.refresh_hz << " Hz: the picture strays from the music";
        // By the end, the 50 Hz display whose mode gives no rate has also had vsync turned off,
        // from the timing of its presents.
        EXPECT_EQ(headless::vsync_turned_off(), c.refresh_hz == 50) << c.refresh_hz << " Hz";
        stop_music();
    }
}

TEST_F(DemoTest, HoldsMeetTheMusicWhereItIsHeard) {
    struct Case {
        uint32_t ahead_ms;        // real time gone by that the score did not count
        int32_t latency_ms;       // what is heard lags the music's start by this much
        int32_t expected_hold_ms;
    };
    const Case cases[] = {
        {0, 0, 1000},     // the virtual clock: the score's own time
        {300, 0, 700},    // the picture is late: shorten the hold
        {1500, 0, 0},     // far too late: no hold at all, and no more
        {0, 300, 1300},   // the music is heard late: hold longer
        {0, 1500, 2000},  // at most twice the hold
    };
    for (const Case& c : cases) {
        start_music("sfx/no-such-tune.mp3", -1);
        // The virtual clock moves on while the score does not, so real time is ahead of the score
        // by `ahead_ms`.
        headless::advance_clock(c.ahead_ms);
        // `hold_ms` reads this global. It is set back to zero right after the hold so that later
        // cases and tests hear no lag.
        audio_latency_ms = c.latency_ms;
        harness::clear_logs();
        const uint32_t score_before = score_ms();
        hold_ms(1000);
        audio_latency_ms = 0;
        const auto delays = harness::calls(Op::Delay);
        // Each hold makes exactly one wait, even a zero-length one. In the 1500 ms case, 1000 -
        // 1500 is clamped to a wait of 0.
        ASSERT_EQ(delays.size(), 1u);
        // The expected wait is the hold minus time ahead plus latency, kept between 0 and twice
        // the hold: 1000 - 0 + 1500 = 2500 is capped at 2000.
        EXPECT_EQ(delays[0].v[0], c.expected_hold_ms) << c.ahead_ms << " ms ahead, " << c.latency_ms << " ms late";
        EXPECT_EQ(score_ms() - score_before, 1000u) << "the score counts the hold as written";
        stop_music();
    }
}

TEST_F(DemoTest, TheScoresClockIsTheVirtualClockAtEveryPresentAndEveryWaitItsNominalLength) {
    harness::keep_draws(false);
    harness::draw_for_real(false);
    harness::stand_in_textures(true);
    uint64_t presents = 0;
    harness::on_present([&](const harness::Frame&) {
        ++presents;
        // An ASSERT inside the callback returns only from the callback; the cycle goes on and the
        // test is still failed.
        ASSERT_EQ(score_ms(), harness::now_ms()) << "present " << presents;
    });
    EXPECT_EQ(harness::run(timeline_cycle), -1);
    harness::on_present(nullptr);
    // The count belongs to the timeline as it stands, so any change to the timeline's scenes or
    // holds changes it.
    EXPECT_EQ(presents, 12542u);
    // Paced frames and hold-loop iterations, the countdown's pause, the fixed-delay frames,
    // the holds.
    std::map<int32_t, int> waits;
    for (const auto& d : harness::calls(Op::Delay)) {
        ++waits[d.v[0]];
    }
    // There are 285 more 17 ms waits (12827) than presents (12542), because each hold-loop
    // iteration also waits 17 ms.
    EXPECT_EQ(waits, (std::map<int32_t, int>{{17, 12827}, {100, 1}, {250, 3}, {500, 18}, {1000, 5}}));
}

TEST_F(DemoTest, WithTheMusicHeard300ppmFastEverySceneStartsWithin2msOfIt) {
    harness::keep_draws(false);
    harness::draw_for_real(false);
    harness::stand_in_textures(true);
    // At 300 ppm the heard music gains 0.3 ms a second. Over a cycle of more than 12542 x 17 ms,
    // about 213 s, that is some 64 ms, far past the 2 ms allowed, so scenes have to follow the
    // heard music.
    headless::model_mixer(300);
    int64_t tune_score_ms = -1;
    int marks_checked = 0;
    harness::on_present([&](const harness::Frame&) {
        const Mark* marks = nullptr;
        const int count = presented_marks(&marks);
        for (int i = 0; i < count; ++i) {
            // Offsets are measured from the presented "intro lines" mark. Marks presented before
            // it are not checked.
            if (std::string(marks[i].moment) == "intro lines") {
                tune_score_ms = marks[i].score_ms;
            }
            if (tune_score_ms >= 0) {
                ++marks_checked;
                // The intro mark itself is checked too, against an offset of 0.
                EXPECT_NEAR(headless::music_heard_ms(), marks[i].score_ms - tune_score_ms, 2.0) << marks[i].moment;
            }
        }
    });
    EXPECT_EQ(harness::run(timeline_cycle), -1);
    harness::on_present(nullptr);
    // This makes sure the checks actually ran across the cycle rather than passing with no marks.
    EXPECT_GE(marks_checked, 17);
}

TEST(Startup, OpensTheWindowAndRendererThenWaitsThreeSeconds) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    harness::reset();
    // A plain TEST gets no fixture start-up, so the drivers are set here before start-up runs.
    ASSERT_EQ(harness::run(startup), -1);

    const auto& log = harness::log();
    EXPECT_EQ(ops_of(log), (std::vector<Op>{Op::Init, Op::CreateWindow, Op::SetDisplayMode,
                                            Op::CreateRenderer, Op::ShowCursor, Op::Delay}));
    EXPECT_EQ(log[0].v[0], 0x31);
    EXPECT_STREQ(log[1].name, "VELTRONAQUIS");
    EXPECT_EQ(std::vector<int>(log[1].v, log[1].v + 5),
              (std::vector<int>{0x1FFF0000, 0x1FFF0000, 1280, 720, 1}));
    EXPECT_EQ(std::vector<int>(log[2].v, log[2].v + 5), (std::vector<int>{0, 1280, 720, 0, 0}));
    EXPECT_EQ(log[3].v[0], -1);
    EXPECT_EQ(log[3].v[1], 6);
    EXPECT_EQ(log[4].v[0], 0);
    // The start-up wait is 3000 ms, and it is the last call start-up makes.
    EXPECT_EQ(log[5].v[0], 3000);
    ASSERT_NE(renderer, nullptr) << "the software renderer should serve the tests";

    // The draw colour is set black between the renderer and the cursor.
    const auto& draws = harness::current_frame().draws;
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].op, Op::DrawColor);
    // The colour is set after the renderer is created and before the cursor call, as their
    // sequence numbers show.
    EXPECT_GT(draws[0].seq, log[3].seq);
    EXPECT_LT(draws[0].seq, log[4].seq);
    // The channels are unsigned, so a sum of zero means every one is zero.
    EXPECT_EQ(draws[0].draw_colour.r + draws[0].draw_colour.g + draws[0].draw_colour.b +
                  draws[0].draw_colour.a,
              0);
    // Releases what start-up opened, so later tests start from nothing.
    harness::run(end);
}

TEST(Startup, FailureToStartSdlIsLoggedAndExitsWithStatus1) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    harness::reset();
    // A video driver that does not exist makes SDL's start fail.
    EXPECT_EQ(harness::run(startup), 1);
    const auto errors = harness::calls(Op::LogError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].v[0], SDL_LOG_CATEGORY_APPLICATION);
    EXPECT_STREQ(errors[0].name, "Couldn't initialize SDL2 : %s\n");
    // Nothing after the failed start is tried, and the window global stays null.
    EXPECT_TRUE(harness::calls(Op::CreateWindow).empty());
    EXPECT_TRUE(harness::calls(Op::CreateRenderer).empty());
    EXPECT_EQ(window, nullptr);
    // Later tests need the dummy driver back.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

TEST(Startup, NoWindowOrNoRendererIsLoggedAndExitsWithStatus1) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    harness::reset();
    harness::fail_window(true);
    EXPECT_EQ(harness::run(startup), 1);
    harness::fail_window(false);
    auto errors = harness::calls(Op::LogError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_STREQ(errors[0].name, "Couldn't create the window : %s\n");
    EXPECT_TRUE(harness::calls(Op::CreateRenderer).empty());
    // Even when the window fails, SDL is shut down once before the exit.
    EXPECT_EQ(harness::calls(Op::Quit).size(), 1u);

    // The dummy video driver has no accelerated renderer to offer.
    unsetenv("SDL_RENDER_DRIVER");
    harness::reset();
    EXPECT_EQ(harness::run(startup), 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    errors = harness::calls(Op::LogError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_STREQ(errors[0].name, "Couldn't create the renderer : %s\n");
    // After a failed renderer, the window made before it is destroyed and SDL quit, in that order,
    // before the exit with status 1.
    EXPECT_EQ(ops_of(harness::log()), (std::vector<Op>{Op::Init, Op::CreateWindow, Op::SetDisplayMode,
                                                       Op::CreateRenderer, Op::LogError, Op::DestroyWindow,
                                                       Op::Quit, Op::Exit}));
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(renderer, nullptr);
}

TEST_F(DemoTest, LetterboxCoversRightAndBottomInBlack) {
    black_rectangles();
    const auto& draws = harness::current_frame().draws;
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].op, Op::DrawColor);
    EXPECT_EQ(draws[0].draw_colour.r + draws[0].draw_colour.a, 0);
    const SDL_Rect right = draws[1].dst;
    const SDL_Rect bottom = draws[2].dst;
    // The right strip starts at x = 1280 and runs 4000 to the right, over the screen's 720 rows.
    EXPECT_EQ(std::vector<int>({right.x, right.y, right.w, right.h}),
              (std::vector<int>{1280, 0, 4000, 720}));
    // The bottom strip is 1280 + 4000 = 5280 wide, so together with the right strip it also covers
    // the bottom-right corner.
    EXPECT_EQ(std::vector<int>({bottom.x, bottom.y, bottom.w, bottom.h}),
              (std::vector<int>{0, 720, 5280, 4000}));
}

TEST_F(DemoTest, EndReleasesEveryHandleInOrderThenExitsZero) {
    write_silent_wav("quit_test_tune.wav");
    replace_surface(fonts, "gfx/rabbit.bmp");
    replace_surface(image, "gfx/rabbit.bmp");
    replace_texture(image);
    start_music("quit_test_tune.wav", -1);
    // The file goes once the music has loaded it, so no file is left in the working directory.
    std::remove("quit_test_tune.wav");
    ASSERT_NE(music, nullptr);
    ASSERT_NE(texture, nullptr);
    harness::clear_logs();

    harness::queue_event_at_poll(0, harness::key_down(SDLK_ESCAPE));
    EXPECT_EQ(harness::run(quit_event), 0);
    std::vector<Op> released;
    for (const auto& c : harness::log()) {
        if (c.op != Op::Poll) {
            released.push_back(c.op);
        }
    }
    // Music is freed before the audio closes, textures and surfaces before the renderer, and the
    // renderer before the window.
    EXPECT_EQ(released, (std::vector<Op>{Op::FreeMusic, Op::CloseAudio, Op::DestroyTexture,
                                         Op::FreeSurface, Op::FreeSurface, Op::DestroyRenderer,
                                         Op::DestroyWindow, Op::Quit, Op::Exit}));
    const auto frees = harness::calls(Op::FreeSurface);
    // The two surface frees are of different handles: fonts and image are each freed once.
    EXPECT_NE(frees[0].handle, frees[1].handle);
    EXPECT_EQ(harness::alive_surfaces() + harness::alive_textures() + harness::alive_music(), 0);
    EXPECT_TRUE(harness::misuse().empty());
}

TEST_F(DemoTest, EscapeAndEveryMouseButtonQuit) {
    const SDL_Event quitting[] = {harness::key_down(SDLK_ESCAPE), harness::mouse_down(SDL_BUTTON_LEFT),
                                  harness::mouse_down(SDL_BUTTON_MIDDLE),
                                  harness::mouse_down(SDL_BUTTON_RIGHT),
                                  harness::mouse_down(SDL_BUTTON_X1), harness::mouse_down(SDL_BUTTON_X2)};
    for (const SDL_Event& e : quitting) {
        harness::reset();
        // A quit ends with everything released, so each case starts up afresh.
        harness::run(startup);
        harness::queue_event_at_poll(0, e);
        EXPECT_EQ(harness::run(quit_event), 0) << "event type " << e.type;
    }
}

TEST_F(DemoTest, OtherInputAndTheCloseRequestAreIgnored) {
    const SDL_Event ignored[] = {harness::key_down(SDLK_a),          harness::key_down(SDLK_SPACE),
                                 harness::key_up(SDLK_ESCAPE),       harness::mouse_up(SDL_BUTTON_LEFT),
                                 harness::mouse_motion(),            harness::window_close()};
    for (const SDL_Event& e : ignored) {
        harness::queue_event_at_poll(0, e);
    }
    // Two polls more than there are events: polling an empty queue must not quit either.
    for (size_t i = 0; i < std::size(ignored) + 2; ++i) {
        EXPECT_EQ(harness::run(quit_event), -1) << "poll " << i;
    }
    // Each quit_event call polls exactly once.
    EXPECT_EQ(harness::poll_count(), std::size(ignored) + 2);
}

TEST_F(DemoTest, EachPollTakesOneEventSoQueuedEscapeWaitsItsTurn) {
    constexpr int queued_before = 4;
    for (int i = 0; i < queued_before; ++i) {
        harness::queue_event_at_poll(0, harness::mouse_motion());
    }
    harness::queue_event_at_poll(0, harness::key_down(SDLK_ESCAPE));
    int polls_survived = 0;
    while (harness::run(quit_event) == -1) {
        ++polls_survived;
        // Stops the loop if escape were never seen.
        ASSERT_LT(polls_survived, 10);
    }
    EXPECT_EQ(polls_survived, queued_before);
}

TEST_F(DemoTest, MainStartsOnceAndLoopsTheTimelineWithoutTheStartupWait) {
    // Releases what the fixture started, so that run_demo's single start-up is the only one
    // counted.
    harness::run(end);
    harness::reset();
    harness::keep_draws(false);
    harness::draw_for_real(false);
    harness::stand_in_textures(true);
    // Count one cycle's polls, then quit a few polls into the second cycle.
    harness::run(startup);
    harness::run(timeline_cycle);
    const uint64_t polls_per_cycle = harness::poll_count();
    ASSERT_GT(polls_per_cycle, 0u);
    harness::run(end);

    harness::reset();
    harness::keep_draws(false);
    harness::draw_for_real(false);
    harness::stand_in_textures(true);
    // The poll index counts from zero, so escape comes at poll polls_per_cycle + 4, three polls
    // into the second cycle.
    harness::queue_event_at_poll(polls_per_cycle + 3, harness::key_down(SDLK_ESCAPE));
    char* data_dir = getcwd(nullptr, 0);
    EXPECT_EQ(harness::run(run_demo), 0);
    // The demo moved to the test program's own directory; the other tests need the data.
    ASSERT_EQ(chdir(data_dir), 0);
    free(data_dir);
    EXPECT_EQ(harness::calls(Op::Init).size(), 1u);
    EXPECT_EQ(harness::calls(Op::CreateWindow).size(), 1u);
    int startup_waits = 0;
    for (const auto& d : harness::calls(Op::Delay)) {
        // Only one 3000 ms wait: the start-up wait is not repeated when the timeline loops.
        startup_waits += d.v[0] == 3000;
    }
    EXPECT_EQ(startup_waits, 1);
    // The polls counted: one full cycle plus the four of the second cycle up to and including
    // escape.
    EXPECT_EQ(harness::poll_count(), polls_per_cycle + 4);
}

TEST(ProgramDirectory, DataIsFoundFromAnyStartingDirectory) {
    char* before = getcwd(nullptr, 0);
    ASSERT_EQ(chdir("/"), 0);
    enter_program_directory();
    char* base = SDL_GetBasePath();
    char* here = getcwd(nullptr, 0);
    // SDL's base path ends in a slash and getcwd's result does not, hence the added "/".
    EXPECT_EQ(std::string(here) + "/", std::string(base));
    // SDL's string goes back to SDL_free; getcwd(nullptr, 0) allocates with malloc, so its results
    // go to free.
    SDL_free(base);
    free(here);
    ASSERT_EQ(chdir(before), 0);
    free(before);
}
