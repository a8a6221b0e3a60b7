// The window output on SDL's dummy video driver: host events in, key
// pairs and close requests out, and presents while a program draws.
#include "screen/output/window_output.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "screen/testing/fake_clock.h"
#include "screen/testing/sharp_bilinear_reference.h"

namespace screen {
namespace {

// Gives each test its own window and its own Screen, both already in Mode13, so no queued key or
// drawn pixel of one test reaches the next. The tests feed host events through SDL's queue or draw
// on the screen, then call the output and look at what came of it.
class WindowOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads these when it starts video and makes a renderer, so they are set before open;
        // the 1 replaces a value the environment already has.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_setenv("SDL_RENDER_DRIVER", "software", 1);
        std::string reason;
        output = WindowOutput::open("window_output_test", reason);
        ASSERT_TRUE(output) << reason;
        screen.set_mode(ScreenMode::Mode13);
        output->enter_graphics(ScreenMode::Mode13);
    }
    void TearDown() override {
        // Still null when open failed: the assertion ends SetUp only, and TearDown runs all the
        // same.
        if (output) output->leave_graphics();
        output.reset();
    }

    // Only queues the event; nothing reaches the screen's keyboard before pump_input.
    static void push_key(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t mod) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    static void push_text(const char* utf8) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The event starts zeroed and the last byte is never copied over, so the text stays
        // terminated at any length.
        std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
        SDL_PushEvent(&event);
    }

    // Stands before screen, which is built from it: members are constructed in the order they are
    // declared.
    testing::FakeClock clock;
    Screen screen{clock, ConsoleSettings{true, true, -1, 0, false}};
    std::unique_ptr<WindowOutput> output;
};

// Nine events must give four pairs. F1 has no character, so it gives 0 with its scan code; A
// followed by its text gives 0x82, é in code page 437, with 0x1E, the scan code of A. Alt+a gives
// 0 with 0x1E, and Ctrl+Pause gives ctrl_break.
TEST_F(WindowOutputTest, KeysBecomePairsWithTheirTextAndTheScanCodeOfTheirKey) {
    push_key(SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE);
    push_key(SDL_SCANCODE_A, SDLK_a, KMOD_NONE);
    push_text("\xC3\xA9");  // the layout puts é on that key
    push_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT);
    push_key(SDL_SCANCODE_A, SDLK_a, KMOD_LALT);
    push_text("a");  // the text of Alt+a: its pair is already queued
    push_key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    push_key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    push_key(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL);
    output->pump_input(screen);

    const KeyPress expected[] = {{0, 0x3B}, {0x82, 0x1E}, {0, 0x1E}, ctrl_break};
    for (const KeyPress& key : expected) {
        const std::optional<KeyPress> got = screen.keyboard().pop();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, key) << int(got->character) << ", " << int(got->scan_code);
    }
    // Nothing may be left over: Shift, the text after Alt+a and both presses of Alt+Enter queue no
    // pair.
    EXPECT_FALSE(screen.keyboard().pop());
    EXPECT_FALSE(screen.close_requested());
}

TEST_F(WindowOutputTest, ClosingTheWindowAsksTheProgramToClose) {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    output->pump_input(screen);
    EXPECT_TRUE(screen.close_requested());
}

// The only window the test has open.
SDL_Window* open_window() {
    // SDL counts window ids upwards from 1 and returns null for an id without a window, so the
    // search does not depend on which id this window got.
    for (Uint32 id = 1; id < 10'000; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    }
    return nullptr;
}

// Without a graphics processor a present draws again only what shows a
// changed pixel: what the window holds after a small change is still the
// whole picture as it now stands.
TEST_F(WindowOutputTest, APresentAfterAChangeShowsTheWholeNewPicture) {
    for (std::int16_t y = 0; y < 200; ++y) {
        // Neighbouring pixels differ almost everywhere, so a part drawn in the wrong place or left
        // out shows. The values stay below 4096 and fit the cast.
        for (std::int16_t x = 0; x < 320; ++x) screen.set_pixel(x, y, static_cast<std::int16_t>((x * 7) ^ (y * 3)));
    }
    output->present(screen);
    // Twelve pixels change, columns 100 to 102 of rows 60 to 63; the second present must show them
    // and keep the rest of the first picture.
    for (std::int16_t y = 60; y < 64; ++y) {
        for (std::int16_t x = 100; x < 103; ++x) screen.set_pixel(x, y, 40);
    }
    output->present(screen);

    SDL_Window* window = open_window();
    ASSERT_NE(window, nullptr);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    // The rows are read as 32-bit values below, which only fits a surface of four bytes a pixel.
    ASSERT_EQ(surface->format->BytesPerPixel, 4);
    std::vector<std::uint32_t> picture;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const Rgb rgb = screen.palette_entry(screen.pixel(x, y));
            // Packed as 0xRRGGBB, the order in which the comparison takes the channels apart
            // again.
            picture.push_back(static_cast<std::uint32_t>(eight_bit_component(rgb.red)) << 16 |
                              static_cast<std::uint32_t>(eight_bit_component(rgb.green)) << 8 |
                              eight_bit_component(rgb.blue));
        }
    }
    const PixelRect area = picture_area({surface->w, surface->h});
    const testing::ReferenceScaling expected =
        testing::reference_sharp_bilinear(picture, 320, 200, area.width, area.height);
    // Counting stops at five, so that a wholly wrong picture does not report a failure for every
    // pixel.
    int mismatches = 0;
    for (int y = 0; y < area.height && mismatches < 5; ++y) {
        // The pitch is in bytes and may exceed the width of a row, so the row is found on a byte
        // pointer before the cast.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                                 (area.y + y) * surface->pitch);
        for (int x = 0; x < area.width && mismatches < 5; ++x) {
            Uint8 red = 0, green = 0, blue = 0;
            SDL_GetRGB(row[area.x + x], surface->format, &red, &green, &blue);
            const std::uint32_t want = expected.at(x, y);
            const int got_channels[] = {red, green, blue};
            for (int k = 0; k < 3; ++k) {
                // k = 0, 1, 2 shifts by 16, 8 and 0, for red, green and blue. A channel may differ
                // from the reference by as much as blends_at gives for the pixel; where that is 0
                // it must match exactly.
                if (std::abs(got_channels[k] - static_cast<int>(want >> (16 - 8 * k) & 255)) > expected.blends_at(x, y)) {
                    ADD_FAILURE() << "at " << x << ", " << y;
                    ++mismatches;
                    break;
                }
            }
        }
    }
}

TEST(ShowsWindows, OffscreenAndDummyOnlyWhenTheUserNamesThem) {
    // A null request stands for no driver named. The request is a comma-separated list compared by
    // whole names without regard to case: "x11,OFFSCREEN" names offscreen, but "dummyx" does not
    // name dummy.
    const struct {
        const char* driver;
        const char* requested;
        bool shows;
    } cases[] = {
        {"x11", nullptr, true},
        {"wayland", "wayland,x11", true},
        {"kmsdrm", nullptr, true},
        {"offscreen", nullptr, false},
        {"dummy", nullptr, false},
        {"offscreen", "x11", false},
        {"offscreen", "offscreen", true},
        {"offscreen", "x11,OFFSCREEN", true},
        {"dummy", "dummy", true},
        {"dummy", "dummyx", false},
    };
    for (const auto& c : cases) {
        // Streaming a null character pointer is undefined, hence the word in its place.
        EXPECT_EQ(shows_windows(c.driver, c.requested), c.shows) << c.driver << " with " << (c.requested ? c.requested : "none");
    }
}

TEST(DrawsInSoftware, KnowsMesasSoftwareRasterisers) {
    // The AMD row has LLVM in its name and still counts as hardware, so matching on "LLVM" alone
    // would be wrong; the zink row has llvmpipe only inside its brackets.
    const struct {
        bool accelerated;
        const char* gl_renderer;
        bool software;
    } cases[] = {
        {false, "", true},  // SDL's software renderer
        {true, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {true, "softpipe", true},
        {true, "Mesa X11 Software Rasterizer", true},
        {true, "zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
        {true, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
        {true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {true, "virgl", false},
        {true, "", false},  // a renderer that is not OpenGL, with a device
    };
    for (const auto& c : cases) EXPECT_EQ(draws_in_software(c.accelerated, c.gl_renderer), c.software) << c.gl_renderer;
}

// Run under ThreadSanitizer: the presenter reads what the program thread
// writes, pixels and palette entries, without a lock.
TEST_F(WindowOutputTest, PresentsWhileTheProgramDraws) {
    std::atomic<bool> drawing{true};
    std::thread program([&] {
        for (int pass = 0; pass < 20; ++pass) {
            for (std::int16_t y = 0; y < 200; y += 3) {
                // The pass number is part of the value, so each pass changes every pixel it writes
                // and the presenter has something new to read.
                for (std::int16_t x = 0; x < 320; ++x) screen.set_pixel(x, y, static_cast<std::int16_t>(x ^ y ^ pass));
            }
            // Sets the palette index back to entry 0; the 768 bytes that follow are three
            // components for each of 256 entries.
            screen.port_out(dac_write_index_port, 0);
            for (int i = 0; i < 768; ++i) screen.port_out(dac_data_port, static_cast<std::uint8_t>(i + pass));
        }
        drawing.store(false);
    });
    int presents = 0;
    // The second condition guarantees one present even if the program thread finishes before the
    // loop starts.
    while (drawing.load() || presents == 0) {
        output->present(screen);
        ++presents;
    }
    // The thread holds references to drawing and the screen, so it must end before either is
    // destroyed.
    program.join();
    EXPECT_GT(presents, 0);
}

}  // namespace
}  // namespace screen
