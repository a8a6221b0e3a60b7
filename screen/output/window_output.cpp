// SDL is used from the main thread only. A present reads the pixels with the
// device's relaxed loads and each palette entry whole, while the program
// thread goes on drawing; with the host's vertical sync the present may
// wait, but only the main thread waits, and the next present shows the
// newest picture.
//
// Without a graphics processor a renderer's two full-window passes cost a
// core or two, even through SDL's software renderer (its window surface is
// then an OpenGL texture by default). There the window has no renderer: the
// picture is scaled here straight into the window's surface, which SDL
// keeps in the X server's shared memory.
#include "screen/output/window_output.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen/output/code_page_437.h"
#include "screen/output/pc_keys.h"

namespace screen {
namespace {

std::uint32_t argb_of(Rgb rgb) {
    return 0xFF000000U | static_cast<std::uint32_t>(eight_bit_component(rgb.red)) << 16 |
           static_cast<std::uint32_t>(eight_bit_component(rgb.green)) << 8 | eight_bit_component(rgb.blue);
}

bool names_driver(std::string_view list, std::string_view driver) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        if (item.size() == driver.size() && SDL_strncasecmp(item.data(), driver.data(), item.size()) == 0) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

std::string no_display_reason() {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        return std::string("cannot open a window: the display ") + display + " does not answer";
    }
    return "cannot open a window: no display answers (DISPLAY and WAYLAND_DISPLAY name none that can be opened)";
}

// Why the window could not be made; SDL does not always say.
std::string window_failure() {
    const char* error = SDL_GetError();
    return std::string("cannot open a window: ") + (*error != '\0' ? error : "the window could not be made");
}

// The renderer string of the current OpenGL context, "" without one.
std::string_view gl_renderer_name(const SDL_RendererInfo& info) {
    if (std::strncmp(info.name, "opengl", 6) != 0) return {};
    using GetString = const GLubyte* (*)(GLenum);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* name = get_string != nullptr ? get_string(GL_RENDERER) : nullptr;
    return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

// Whether 32-bit pixels of this format hold each channel in a byte of its
// own, so that the scaler can blend them as they are.
bool has_byte_channels(const SDL_PixelFormat& format) {
    if (format.BytesPerPixel != 4) return false;
    for (const auto& [loss, shift] : {std::pair{format.Rloss, format.Rshift}, std::pair{format.Gloss, format.Gshift},
                                     std::pair{format.Bloss, format.Bshift}}) {
        if (loss != 0 || shift % 8 != 0) return false;
    }
    return true;
}

}  // namespace

bool shows_windows(std::string_view driver, const char* requested_drivers) {
    if (driver != "offscreen" && driver != "dummy") return true;
    return requested_drivers != nullptr && names_driver(requested_drivers, driver);
}

bool draws_in_software(bool accelerated, std::string_view gl_renderer) {
    if (!accelerated) return true;
    for (const std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SwiftShader"}) {
        if (gl_renderer.find(software) != std::string_view::npos) return true;
    }
    return false;
}

std::unique_ptr<WindowOutput> WindowOutput::open(const char* title, std::string& reason) {
    // The program frame handles SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A window surface of the host's own, not an OpenGL texture (the user
    // may still ask for one in the environment).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // On Windows: sizes in the monitor's own pixels, at every scaling and
    // on every monitor, so that the picture is scaled here and stays sharp
    // instead of being stretched by the system. The programs' manifest says
    // so too; this is for the library's other programs, which may have none.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = std::string("cannot open a window: ") + SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    if (!shows_windows(SDL_GetCurrentVideoDriver(), SDL_GetHint(SDL_HINT_VIDEODRIVER))) {
        reason = no_display_reason();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return nullptr;
    }
    // The window is made now, hidden until the first graphics mode, so that
    // one that cannot be made is found where a failing video start is, and
    // the run falls back in the same way, whenever the program enters
    // graphics.
    std::unique_ptr<WindowOutput> output(new WindowOutput(title));
    if (!output->make_window()) {
        reason = window_failure();
        return nullptr;
    }
    return output;
}

WindowOutput::~WindowOutput() {
    leave_graphics();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void WindowOutput::enter_graphics(ScreenMode mode) {
    if (window_ == nullptr && !make_window()) {
        failure_ = window_failure();
        return;
    }
    SDL_ShowWindow(window_);
    mode_ = mode;
    redraw_needed_ = true;
    scaler_.reset();
    if (renderer_ != nullptr) create_picture_texture();
}

void WindowOutput::create_picture_texture() {
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    if (upscaled_ != nullptr) SDL_DestroyTexture(upscaled_);
    upscaled_ = nullptr;
    upscaled_size_ = {0, 0};
    const ModeGeometry geometry = geometry_of(mode_);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, geometry.width,
                                 geometry.height);
    if (picture_ != nullptr) SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
}

SDL_Window* WindowOutput::create_hidden_window() {
    SDL_Rect desktop{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &desktop);
    const PixelSize size = initial_window_size({desktop.w, desktop.h});
    // Hidden until it is known how it is drawn: creating a renderer may
    // replace the host window with one of another kind, and only the final
    // one should ever appear.
    SDL_Window* window = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                          size.height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window != nullptr) SDL_SetWindowMinimumSize(window, 320, 240);
    return window;
}

bool WindowOutput::make_window() {
    SDL_ClearError();
    window_ = create_hidden_window();
    if (window_ == nullptr) return false;
    if (renderer_wanted_ && create_renderer()) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        if (!draws_in_software((info.flags & SDL_RENDERER_ACCELERATED) != 0, gl_renderer_name(info))) return true;
        // The renderer may have made the window its own kind: start over
        // with a plain one for the surface.
        renderer_wanted_ = false;
        destroy_renderer();
        SDL_DestroyWindow(window_);
        window_ = create_hidden_window();
        if (window_ == nullptr) return false;
    }
    renderer_wanted_ = false;
    if (SDL_GetWindowSurface(window_) == nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    return true;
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
    scaler_.reset();
    awaited_text_scan_code_ = 0;
}

void WindowOutput::present(const Screen& screen) {
    if (window_ == nullptr || screen.mode() != mode_) return;
    // Read before the picture: a change made while it is read shows at
    // the next present.
    const std::uint64_t changes = screen.picture_changes();
    if (changes == shown_changes_ && !redraw_needed_) return;
    shown_changes_ = changes;
    const ModeGeometry geometry = geometry_of(mode_);
    entries_.resize(static_cast<std::size_t>(geometry.width * geometry.height));
    screen.shown_entries(mode_, entries_.data());
    if (renderer_ != nullptr) {
        present_with_renderer(screen);
    } else {
        present_on_surface(screen);
    }
}

void WindowOutput::present_on_surface(const Screen& screen) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    const ModeGeometry geometry = geometry_of(mode_);
    const PixelRect area = picture_area({surface->w, surface->h});
    if (area.width <= 0 || area.height <= 0) return;
    const PixelSize source{geometry.width, geometry.height};
    if (!scaler_ || scaler_->source() != source || scaler_->area() != PixelSize{area.width, area.height}) {
        scaler_.emplace(source, PixelSize{area.width, area.height});
        redraw_needed_ = true;
    }
    const bool direct = has_byte_channels(*surface->format);
    std::array<std::uint32_t, 256> colours;
    for (int entry = 0; entry < 256; ++entry) {
        const Rgb rgb = screen.palette_entry(entry);
        colours[static_cast<std::size_t>(entry)] =
            direct ? SDL_MapRGB(surface->format, eight_bit_component(rgb.red), eight_bit_component(rgb.green),
                                eight_bit_component(rgb.blue))
                   : argb_of(rgb);
    }
    // The surface keeps the last picture drawn: with the same colours, only
    // the runs of each row that show a changed pixel are drawn again.
    const bool whole_window = redraw_needed_;
    const bool whole_picture = whole_window || colours != drawn_colours_ || drawn_entries_.size() != entries_.size();
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (whole_window) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    auto* area_pixels = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(area.y) * surface->pitch +
                        static_cast<std::ptrdiff_t>(area.x) * surface->format->BytesPerPixel;
    // Scaled straight into the surface, or into the staging area first.
    auto* scaled = reinterpret_cast<std::uint32_t*>(area_pixels);
    auto scaled_pitch = static_cast<std::size_t>(surface->pitch);
    if (!direct) {
        staging_.resize(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
        scaled = staging_.data();
        scaled_pitch = static_cast<std::size_t>(area.width) * 4;
    }
    const PixelRect drawn =
        whole_picture ? scaler_->scale(entries_.data(), colours.data(), scaled, scaled_pitch)
                      : scaler_->scale_changes(drawn_entries_.data(), entries_.data(), colours.data(), scaled, scaled_pitch);
    if (!direct && drawn.width > 0) {
        SDL_ConvertPixels(drawn.width, drawn.height, SDL_PIXELFORMAT_ARGB8888,
                          staging_.data() + static_cast<std::ptrdiff_t>(drawn.y) * area.width + drawn.x, area.width * 4,
                          surface->format->format,
                          area_pixels + static_cast<std::ptrdiff_t>(drawn.y) * surface->pitch +
                              static_cast<std::ptrdiff_t>(drawn.x) * surface->format->BytesPerPixel,
                          surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (drawn.width == 0 && !whole_window) return;
    drawn_entries_.swap(entries_);
    drawn_colours_ = colours;
    const SDL_Rect updated{area.x + drawn.x, area.y + drawn.y, drawn.width, drawn.height};
    if ((whole_window ? SDL_UpdateWindowSurface(window_) : SDL_UpdateWindowSurfaceRects(window_, &updated, 1)) == 0) {
        redraw_needed_ = false;
    }
}

void WindowOutput::present_with_renderer(const Screen& screen) {
    if (picture_ == nullptr) return;
    const ModeGeometry geometry = geometry_of(mode_);
    std::uint32_t colours[256];
    for (int entry = 0; entry < 256; ++entry) colours[entry] = argb_of(screen.palette_entry(entry));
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
    redraw_needed_ = false;
}

void WindowOutput::pump_input(Screen& screen) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT: screen.request_close(); break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) screen.request_close();
                // Resized, uncovered, restored: the next present draws even
                // an unchanged picture.
                redraw_needed_ = true;
                break;
            case SDL_RENDER_TARGETS_RESET: redraw_needed_ = true; break;
            case SDL_KEYDOWN: on_key_down(screen, event.key); break;
            case SDL_TEXTINPUT: on_text(screen, event.text.text); break;
            case SDL_RENDER_DEVICE_RESET:
                // The textures went with the device: start again with a new renderer.
                if (renderer_ != nullptr) {
                    destroy_renderer();
                    if (!create_renderer()) {
                        failure_ = std::string("the window's renderer could not be made again: ") + SDL_GetError();
                        break;
                    }
                    create_picture_texture();
                    redraw_needed_ = true;
                }
                break;
            default: break;
        }
    }
}

void WindowOutput::on_key_down(Screen& screen, const SDL_KeyboardEvent& event) {
    const KeyModifiers modifiers = key_modifiers_of(event.keysym.mod);
    const SDL_Scancode scancode = event.keysym.scancode;
    // A modifier leaves the text that comes next to the key it modifies.
    if (is_modifier_or_lock(key_usage_of(scancode))) return;
    awaited_text_scan_code_.reset();
    // Alt+Enter is a key pair the key poll drops, so the window may take it.
    if (modifiers.alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)) {
        if (event.repeat == 0) toggle_full_screen();
        return;
    }
    const PcKeyStroke stroke = pc_key_stroke(scancode, event.keysym.sym, modifiers);
    if (stroke.kind == PcKeyStroke::Kind::pair) screen.keyboard().push(stroke.key);
    if (stroke.kind == PcKeyStroke::Kind::text) awaited_text_scan_code_ = stroke.key.scan_code;
}

void WindowOutput::on_text(Screen& screen, const char* utf8) {
    // Text after a key press that gave its whole pair (Alt or Ctrl held) is
    // dropped: the pair is in the queue already. Text that came with no key
    // press (a key the host has no scan code for) has scan code 0.
    const std::optional<std::uint8_t> awaited = awaited_text_scan_code_;
    awaited_text_scan_code_ = 0;
    if (!awaited) return;
    std::uint8_t scan_code = *awaited;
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
    redraw_needed_ = true;
}

}  // namespace screen
