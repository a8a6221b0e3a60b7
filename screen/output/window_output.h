// The window output: the picture in an SDL window, scaled crisply into the
// window's largest 4:3 area, and the window's key presses as PC key pairs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screen/output/output.h"
#include "screen/output/picture_scaling.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_KeyboardEvent;

namespace screen {

class WindowOutput final : public Output {
public:
    // Starts SDL's video; nullptr with the reason when there is no display.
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

private:
    explicit WindowOutput(const char* title) : title_(title) {}
    bool open_window();
    bool create_renderer();
    void destroy_renderer();
    void toggle_full_screen();
    void on_key_down(Screen& screen, const SDL_KeyboardEvent& event);
    void on_text(Screen& screen, const char* utf8);

    std::string title_;
    ScreenMode mode_ = ScreenMode::TextMode;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    // The picture at its own size, and its whole-multiple upscale that is
    // filtered linearly into the window.
    SDL_Texture* picture_ = nullptr;
    SDL_Texture* upscaled_ = nullptr;
    PixelSize upscaled_size_{0, 0};
    // The palette entries the picture shows, read once per present.
    std::vector<std::uint8_t> entries_;
    // The scan code of a key whose character the host's text input brings.
    std::optional<std::uint8_t> awaited_text_scan_code_;
};

}  // namespace screen
