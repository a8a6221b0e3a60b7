// The window output: the picture in an SDL window, scaled crisply into the
// window's largest 4:3 area, and the window's key presses as PC key pairs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/output/output.h"
#include "screen/scaling/picture_scaling.h"
#include "screen/scaling/sharp_bilinear.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_KeyboardEvent;

namespace screen {

// Whether the video driver SDL started shows windows to a person. Its
// offscreen and dummy drivers, which SDL falls back to when no display
// answers, count only when SDL_VIDEODRIVER (a comma-separated list) names
// them.
bool shows_windows(std::string_view driver, const char* requested_drivers);

// Whether a renderer draws on the processor: SDL's software renderer, or
// OpenGL whose renderer string names one of Mesa's software rasterisers.
bool draws_in_software(bool accelerated, std::string_view gl_renderer);

class WindowOutput final : public Output {
public:
    // Starts SDL's video; nullptr with the reason when no display answers.
    // The window itself opens with the first graphics mode.
    static std::unique_ptr<WindowOutput> open(const char* title, std::string& reason);
    ~WindowOutput() override;
    WindowOutput(const WindowOutput&) = delete;
    WindowOutput& operator=(const WindowOutput&) = delete;

    void enter_graphics(ScreenMode mode) override;
    void leave_graphics() override;
    void present(const Screen& screen) override;
    void pump_input(Screen& screen) override;
    bool wants_refresh() const override { return true; }
    bool needs_redraw() const override { return window_ != nullptr && redraw_needed_; }
    bool has_own_keyboard() const override { return true; }
    std::string failure() const override { return failure_; }

private:
    explicit WindowOutput(const char* title) : title_(title) {}
    // Makes the window, hidden, and what draws in it; false when it cannot.
    bool make_window();
    SDL_Window* create_hidden_window();
    bool create_renderer();
    void destroy_renderer();
    void create_picture_texture();
    // The two ways to show a picture: through a renderer that has a
    // graphics processor, or scaled here into the window's surface.
    void present_with_renderer(const Screen& screen);
    void present_on_surface(const Screen& screen);
    void toggle_full_screen();
    void on_key_down(Screen& screen, const SDL_KeyboardEvent& event);
    void on_text(Screen& screen, const char* utf8);

    std::string title_;
    ScreenMode mode_ = ScreenMode::TextMode;
    SDL_Window* window_ = nullptr;
    // None on a machine without a graphics processor: the surface path.
    SDL_Renderer* renderer_ = nullptr;
    // Once a renderer drew in software, later windows go straight to the
    // surface.
    bool renderer_wanted_ = true;
    // The picture at its own size, and its whole-multiple upscale that is
    // filtered linearly into the window.
    SDL_Texture* picture_ = nullptr;
    SDL_Texture* upscaled_ = nullptr;
    PixelSize upscaled_size_{0, 0};
    // The palette entries the picture shows, read once per present.
    std::vector<std::uint8_t> entries_;
    std::optional<SharpBilinearScaler> scaler_;
    // The entries and colours the surface shows.
    std::vector<std::uint8_t> drawn_entries_;
    std::array<std::uint32_t, 256> drawn_colours_{};
    // The area in another pixel format, when the surface has no 8-bit
    // channels to blend.
    std::vector<std::uint32_t> staging_;
    // A present draws only when the picture changed since the last one or
    // the window needs drawing again (opened, resized, uncovered).
    std::uint64_t shown_changes_ = 0;
    bool redraw_needed_ = true;
    std::string failure_;
    // The scan code the host's next text input gets: that of the key whose
    // character it brings, none after a key that gave its whole pair, and
    // 0 while no key press came since the last text.
    std::optional<std::uint8_t> awaited_text_scan_code_ = 0;
};

}  // namespace screen
