// SDL is used from the main thread only. A present reads the pixels with the
// device's relaxed loads and each palette entry whole, while the program
// thread goes on drawing; with the host's vertical sync the present may
// wait, but only the main thread waits, and the next present shows the
// newest picture.
#include "screen/output/window_output.h"

#include <SDL2/SDL.h>

#include <cstdio>

#include "screen/capture/screenshot.h"
#include "screen/output/code_page_437.h"
#include "screen/output/pc_keys.h"

namespace screen {
namespace {

std::uint32_t argb_of(Rgb rgb) {
    return 0xFF000000U | static_cast<std::uint32_t>(eight_bit_component(rgb.red)) << 16 |
           static_cast<std::uint32_t>(eight_bit_component(rgb.green)) << 8 | eight_bit_component(rgb.blue);
}

}  // namespace

std::unique_ptr<WindowOutput> WindowOutput::open(const char* title, std::string& reason) {
    // The program frame handles SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    return std::unique_ptr<WindowOutput>(new WindowOutput(title));
}

WindowOutput::~WindowOutput() {
    leave_graphics();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void WindowOutput::enter_graphics(ScreenMode mode) {
    if (window_ == nullptr && !open_window()) {
        std::fprintf(stderr, "the window could not be opened: %s\n", SDL_GetError());
        return;
    }
    if (renderer_ == nullptr) return;
    mode_ = mode;
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    if (upscaled_ != nullptr) SDL_DestroyTexture(upscaled_);
    upscaled_ = nullptr;
    upscaled_size_ = {0, 0};
    const ModeGeometry geometry = geometry_of(mode);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, geometry.width,
                                 geometry.height);
    if (picture_ != nullptr) SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
}

bool WindowOutput::open_window() {
    SDL_Rect desktop{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &desktop);
    const PixelSize size = initial_window_size({desktop.w, desktop.h});
    // Hidden until the renderer exists: creating a renderer may replace the
    // host window with one of another kind, and only the final one should
    // ever appear.
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                               size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) return false;
    SDL_SetWindowMinimumSize(window_, 320, 240);
    if (create_renderer()) {
        SDL_ShowWindow(window_);
        return true;
    }
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    return false;
}

bool WindowOutput::create_renderer() {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    return renderer_ != nullptr;
}

void WindowOutput::destroy_renderer() {
    // Destroying the renderer destroys its textures too.
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    picture_ = nullptr;
    upscaled_ = nullptr;
    upscaled_size_ = {0, 0};
}

void WindowOutput::leave_graphics() {
    destroy_renderer();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    mode_ = ScreenMode::TextMode;
    awaited_text_scan_code_.reset();
}

void WindowOutput::present(const Screen& screen) {
    if (picture_ == nullptr || screen.mode() != mode_) return;
    const ModeGeometry geometry = geometry_of(mode_);

    std::uint32_t colours[256];
    for (int entry = 0; entry < 256; ++entry) colours[entry] = argb_of(screen.palette_entry(entry));
    entries_.resize(static_cast<std::size_t>(geometry.width * geometry.height));
    screen.shown_entries(mode_, entries_.data());
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture_, nullptr, &texels, &pitch) != 0) return;
    const std::uint8_t* entry = entries_.data();
    for (int y = 0; y < geometry.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) + y * pitch);
        for (int x = 0; x < geometry.width; ++x) row[x] = colours[*entry++];
    }
    SDL_UnlockTexture(picture_);

    PixelSize window{0, 0};
    if (SDL_GetRendererOutputSize(renderer_, &window.width, &window.height) != 0) return;
    const PixelRect area = picture_area(window);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (area.width > 0 && area.height > 0) {
        const PixelSize upscaled = integer_upscale({geometry.width, geometry.height}, {area.width, area.height});
        if (upscaled != upscaled_size_) {
            if (upscaled_ != nullptr) SDL_DestroyTexture(upscaled_);
            upscaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          upscaled.width, upscaled.height);
            if (upscaled_ == nullptr) return;
            SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
            upscaled_size_ = upscaled;
        }
        SDL_SetRenderTarget(renderer_, upscaled_);
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        const SDL_Rect destination{area.x, area.y, area.width, area.height};
        SDL_RenderCopy(renderer_, upscaled_, nullptr, &destination);
    }
    SDL_RenderPresent(renderer_);
}

void WindowOutput::pump_input(Screen& screen) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT: screen.request_close(); break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) screen.request_close();
                break;
            case SDL_KEYDOWN: on_key_down(screen, event.key); break;
            case SDL_TEXTINPUT: on_text(screen, event.text.text); break;
            case SDL_RENDER_DEVICE_RESET:
                // The textures went with the device: start again with a new renderer.
                if (window_ != nullptr) {
                    destroy_renderer();
                    if (create_renderer()) enter_graphics(mode_);
                }
                break;
            default: break;
        }
    }
}

void WindowOutput::on_key_down(Screen& screen, const SDL_KeyboardEvent& event) {
    const KeyModifiers modifiers = key_modifiers_of(event.keysym.mod);
    const SDL_Scancode scancode = event.keysym.scancode;
    // Alt+Enter is a key pair the key poll drops, so the window may take it.
    if (modifiers.alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)) {
        if (event.repeat == 0) toggle_full_screen();
        return;
    }
    awaited_text_scan_code_.reset();
    const PcKeyStroke stroke = pc_key_stroke(scancode, event.keysym.sym, modifiers);
    if (stroke.kind == PcKeyStroke::Kind::pair) screen.keyboard().push(stroke.key);
    if (stroke.kind == PcKeyStroke::Kind::text) awaited_text_scan_code_ = stroke.key.scan_code;
}

void WindowOutput::on_text(Screen& screen, const char* utf8) {
    // Text that no awaited key produced comes with Alt or Ctrl held, whose
    // key pairs are already in the queue.
    if (!awaited_text_scan_code_) return;
    std::uint8_t scan_code = *awaited_text_scan_code_;
    awaited_text_scan_code_.reset();
    for (const char32_t code_point : decode_utf8(utf8)) {
        if (const std::optional<KeyPress> key = character_key_press(code_point, scan_code)) {
            screen.keyboard().push(*key);
            // Further characters of one key stroke (a composed sequence)
            // have no key of their own.
            scan_code = 0;
        }
    }
}

void WindowOutput::toggle_full_screen() {
    if (window_ == nullptr) return;
    const bool full_screen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full_screen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full_screen ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace screen
