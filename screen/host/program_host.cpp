#include "vga_demos/program_host.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "screen/capture/recorder.h"
#include "screen/capture/screenshot.h"
#include "screen/error_report.h"
#include "screen/host/settings.h"
#include "screen/output/none_output.h"
#include "screen/numeric/x87_control.h"
#include "screen/output/terminal_output.h"
#include "screen/platform/replace_file.h"
#if SCREEN_WINDOW_OUTPUT
#include "screen/output/display_loss.h"
#include "screen/output/window_output.h"
#endif
#include "screen/platform/platform.h"
#include "screen/platform/terminal.h"
#include "vga_demos/program_end.h"
#include "vga_demos/screen.h"
#include "screen/virtual_clock.h"

namespace screen {
namespace {

// How long an end on a signal waits for the display to be given back, as
// long as a normal end waits for the terminal's picture.
constexpr int signal_end_timeout_ms = 2000;

// How many of the screen's mode switches the main thread has followed.
std::atomic<std::uint64_t> followed_switches{0};
// The run's recording, for the ends that cannot go through the main loop.
std::atomic<Recorder*> running_recorder{nullptr};

// The run's screenshot: writing it and an end on a signal exclude each
// other, so that the end removes it again once it has its name, as it does
// the recording.
struct ScreenshotPlace {
    std::mutex mutex;
    bool abandoned = false;
    std::string placed_at;  // the file put in place, "" while none is
};
ScreenshotPlace screenshot_place;

// For a run that ends at once; true when a screenshot was removed again.
bool abandon_screenshot() {
    std::lock_guard lock(screenshot_place.mutex);
    screenshot_place.abandoned = true;
    return !screenshot_place.placed_at.empty() && platform::remove_file(screenshot_place.placed_at);
}

#if SCREEN_WINDOW_OUTPUT
// The display went away inside its library, which must not be called again:
// the window cannot be closed, but the recording is removed and the run ends
// as one whose output cannot show the picture.
[[noreturn]] void end_on_lost_display(const char* reason) {
    if (Recorder* recorder = running_recorder.load()) recorder->abandon();
    abandon_screenshot();
    platform::exit_now(report_startup_failure(initialization_failure, reason));
}
#endif

std::unique_ptr<Output> open_window_output([[maybe_unused]] const char* title, std::string& reason) {
#if SCREEN_WINDOW_OUTPUT
    std::unique_ptr<WindowOutput> output = WindowOutput::open(title, reason);
    if (output) handle_display_loss(end_on_lost_display);
    return output;
#else
    reason = "this build has no window output (it was configured without SDL2)";
    return nullptr;
#endif
}

// Opens one output; nullptr with the reason when it cannot be opened.
std::unique_ptr<Output> open_output(OutputKind kind, const ProgramInfo& info, std::string& reason) {
    switch (kind) {
        case OutputKind::none: return std::make_unique<NoneOutput>(TerminalKeyboard::open(platform::standard_input));
        case OutputKind::window: return open_window_output(info.name, reason);
        case OutputKind::terminal: return TerminalOutput::open(reason);
    }
    return nullptr;
}

// The requested output, or for an unset SCREEN_OUTPUT the first of the
// host's choices that opens (the others' reasons go to standard error).
std::unique_ptr<Output> choose_output(const Settings& settings, const ProgramInfo& info, std::string& reason) {
    if (settings.output) return open_output(*settings.output, info, reason);
    // Without the window output a display is no reason to try one.
    const bool display_available = SCREEN_WINDOW_OUTPUT && platform::display_available();
    const bool stdout_is_console = platform::stream_kind(platform::standard_output) == platform::StreamKind::console;
    for (OutputKind kind = default_output(display_available, stdout_is_console);;) {
        if (std::unique_ptr<Output> output = open_output(kind, info, reason)) return output;
        std::fprintf(stderr, "%s; trying the next output\n", reason.c_str());
        if (kind == OutputKind::none) return nullptr;
        kind = kind == OutputKind::window && stdout_is_console ? OutputKind::terminal : OutputKind::none;
    }
}

// Before a message is written on an output that draws on standard output:
// back to text mode, and wait until the main thread has put the terminal's
// own screen back, so that the message stays readable after the end.
void show_text_for_message(Screen& screen, const Output& output) {
    if (!output.draws_on_standard_output()) return;
    screen.return_to_text_mode();
    const std::uint64_t switches = screen.mode_switches();
    platform::wake_main();
    for (std::uint64_t followed = followed_switches.load(); followed < switches; followed = followed_switches.load()) {
        followed_switches.wait(followed);
    }
}

// Completes the recording at the end of the program and says how it went
// in messages; returns the exit status, 1 for a run that ended well but
// whose recording could not be written.
int end_recording(Recorder& recorder, const std::string& path, int status, std::string& messages) {
    const RecordingResult result = recorder.finish();
    if (!result.error.empty()) {
        messages += "recording not written: " + result.error + "\n";
        return status == 0 ? 1 : status;
    }
    if (result.empty) {
        messages += "nothing recorded: the program never entered a graphics mode\n";
        return status;
    }
    messages += recording_summary(result, path) + "\n";
    if (result.ended_at_mode_switch) messages += "the recording ends where the graphics mode changed\n";
    return status;
}

// The end of the run on the program thread: the recording, the screenshot,
// the error report, the return to text mode; returns the exit status.
int run_body(Screen& screen, const ProgramInfo& info, ProgramBody body, const Settings& settings,
             const Output& output, Recorder* recorder) {
    const BodyEnd end = run_to_end(screen, body);
    int status = end.exit_status;
    // Written once the terminal's own screen is back, where they stay.
    std::string messages;
    if (recorder != nullptr) status = end_recording(*recorder, settings.record_path, status, messages);
    if (!settings.shot_path.empty() && screen.mode() != ScreenMode::TextMode) {
        std::lock_guard lock(screenshot_place.mutex);
        if (!screenshot_place.abandoned) {
            const std::string error = write_screenshot(screen, settings.shot_path, &screenshot_place.placed_at);
            if (!error.empty()) {
                messages += "screenshot not written: " + error + "\n";
                if (status == 0) status = 1;
            }
        }
    }
    if (end.input_error != 0) {
        messages += std::string("standard input cannot be read: ") + std::strerror(end.input_error) + "\n";
    }
    if (!messages.empty() || end.has_message()) show_text_for_message(screen, output);
    std::fputs(messages.c_str(), stderr);
    if (end.has_message()) report_body_end(screen, platform::standard_output, end, info.module_name);
    screen.return_to_text_mode();
    return status;
}

// The end of a run on a signal, on the main thread: no recording or
// screenshot is left, not even one that was complete, since the status will
// say the run did not end well; the display is given back, all of it
// within the bound, and the process ends as the signal asks.
[[noreturn]] void end_on_signal(Output& output, int signal_number) {
    platform::end_by_signal_after(signal_number, signal_end_timeout_ms);
    Recorder* recorder = running_recorder.load();
    const bool recording_removed = recorder != nullptr && recorder->abandon();
    const bool screenshot_removed = abandon_screenshot();
    output.end_on_signal(signal_end_timeout_ms);
    if (recording_removed) std::fputs("recording removed again: the run was ended by a signal\n", stderr);
    if (screenshot_removed) std::fputs("screenshot removed again: the run was ended by a signal\n", stderr);
    platform::end_by_signal(signal_number);
}

// A stop for job control: the terminal gets back its modes and screen while
// the process is stopped, and it is taken again, its picture redrawn, once
// the process continues.
void follow_job_control(Output& output) {
    const platform::JobControl job = platform::take_job_control();
    if (job.stop_signal != 0) {
        output.suspend();
        platform::give_back_keyboard_modes();
        platform::stop_process(job.stop_signal);
    } else if (!job.continued) {
        return;
    }
    platform::take_keyboard_modes_again();
    output.resume();
}

// The main thread's part: follow the screen's mode, present at every
// retrace, pump input, until the program has finished or a signal arrives.
void present_until_done(Screen& screen, Output& output, const std::atomic<bool>& done, Recorder* recorder) {
    ScreenMode shown = ScreenMode::TextMode;
    std::int64_t presented_retrace = -1;
    for (;;) {
        // A program that has ended ends the run as it went, unless a signal
        // comes before the display is given back (run_program).
        if (done.load()) return;
        if (const int signal_number = platform::end_signal(); signal_number != 0) end_on_signal(output, signal_number);
        follow_job_control(output);
        // A run that cannot show its picture must not go on unseen.
        if (const std::string failure = output.failure(); !failure.empty()) {
            output.leave_graphics();
            output.close();
            if (recorder != nullptr && recorder->abandon()) {
                std::fputs("recording removed again: the run failed\n", stderr);
            }
            if (abandon_screenshot()) std::fputs("screenshot removed again: the run failed\n", stderr);
            platform::exit_now(report_startup_failure(initialization_failure, failure));
        }
        // The count first: the mode read after it is at least as new.
        const std::uint64_t switches = screen.mode_switches();
        const ScreenMode mode = screen.mode();
        if (mode != shown) {
            if (mode == ScreenMode::TextMode) {
                output.leave_graphics();
            } else {
                output.enter_graphics(mode);
            }
            shown = mode;
            presented_retrace = -1;
        }
        if (switches != followed_switches.load()) {
            followed_switches.store(switches);
            followed_switches.notify_all();
        }
        if (done.load()) return;

        int timeout_ms = -1;
        // An output that follows the refresh also wakes for it in text mode,
        // which is how it sees the switch to a graphics mode in time.
        if (output.wants_refresh()) {
            const RefreshTimeline timeline = screen.timeline();
            const std::int64_t now = screen.clock().now_ns();
            const std::int64_t begun = timeline.last_retrace_begun(now);
            if (begun > presented_retrace || output.needs_redraw()) {
                if (shown != ScreenMode::TextMode) output.present(screen);
                presented_retrace = begun;
            }
            const std::int64_t wait_ns = timeline.retrace_start_ns(presented_retrace + 1) - now;
            timeout_ms = static_cast<int>(std::max<std::int64_t>(0, (wait_ns + 999'999) / 1'000'000));
        }
        if (const int input_timeout_ms = output.input_timeout_ms(); input_timeout_ms >= 0) {
            timeout_ms = timeout_ms < 0 ? input_timeout_ms : std::min(timeout_ms, input_timeout_ms);
        }
        if (platform::wait_main(output.input_fd(), output.output_fd(), timeout_ms).output_writable) {
            output.resume_output();
        }
        if (platform::end_signal() != 0) continue;
        output.pump_input(screen);
    }
}

}  // namespace

int run_program(const ProgramInfo& info, ProgramBody body) {
    platform::prepare_standard_streams();
    const SettingsResult read = read_settings([](const char* name) { return std::getenv(name); });
    if (!read.settings) return report_startup_failure(initialization_failure, read.error);
    const Settings& settings = *read.settings;
    // A screenshot that could not be written would be found missing only
    // at the end of the run.
    if (!settings.shot_path.empty()) {
        if (const int error = platform::check_replaceable(settings.shot_path); error != 0) {
            return report_startup_failure(initialization_failure, "cannot write the screenshot " + settings.shot_path +
                                                                      ": " + std::strerror(error));
        }
    }

    ConsoleSettings console;
    const platform::StreamKind stdin_kind = platform::stream_kind(platform::standard_input);
    console.stdin_is_console = stdin_kind == platform::StreamKind::console;
    console.stdout_is_console = platform::stream_kind(platform::standard_output) == platform::StreamKind::console;
    console.stdin_fd = platform::standard_input;
    console.frame_limit = settings.frame_limit;
    // On the virtual clock a paced frame costs no time, and an unpaced one
    // would never let a refresh pass: every frame lasts one refresh.
    console.pace_frames = (settings.pace_frames || settings.virtual_clock) && !info.paces_itself;

    if (std::string reason; !platform::open_main_wake(reason)) {
        return report_startup_failure(initialization_failure, reason);
    }
    std::unique_ptr<Recorder> recorder;
    if (!settings.record_path.empty()) {
        std::string reason;
        recorder = Recorder::open(settings.record_path, settings.record_format, reason);
        if (!recorder) return report_startup_failure(initialization_failure, reason);
        running_recorder.store(recorder.get());
    }
    // Before the output opens, so that a signal during its opening still
    // gives the display back.
    platform::install_host_signal_handlers();
    std::string reason;
    std::unique_ptr<Output> output = choose_output(settings, info, reason);
    if (!output) return report_startup_failure(initialization_failure, reason);
    // An empty input would end the run at its first frame, before anyone
    // saw it; the window's keys end it instead.
    if (!console.stdin_is_console && output->has_own_keyboard() && stdin_kind == platform::StreamKind::null_device) {
        console.stdin_is_console = true;
    }

    SteadyClock steady_clock;
    VirtualClock virtual_clock;
    Clock& clock = settings.virtual_clock ? static_cast<Clock&>(virtual_clock) : steady_clock;
    std::unique_ptr<Screen> screen;
    std::atomic<bool> done{false};
    int status = 0;
    std::thread program;
    try {
        screen = std::make_unique<Screen>(clock, console);
        if (recorder) {
            recorder->start([&screen] { screen->request_close(); });
            if (settings.virtual_clock) {
                recorder->follow_virtual_clock(*screen, virtual_clock);
            } else {
                recorder->follow_real_clock(*screen, steady_clock);
            }
        }
        program = platform::start_thread_without_host_signals([&] {
            platform::prepare_waiting_thread();
            // A thread may start with another precision, and a library may
            // change it: the reals are computed with the unit set here.
            if (std::string reason; !use_x87_extended_precision(reason)) {
                status = report_startup_failure(initialization_failure, reason);
            } else {
                status = run_body(*screen, info, body, settings, *output, recorder.get());
            }
            done.store(true);
            platform::wake_main();
        });
    } catch (const std::bad_alloc&) {
        // Its threads read the screen: they end before it goes.
        recorder.reset();
        output->close();
        return report_startup_failure(out_of_memory, "");
    } catch (const std::system_error& error) {
        recorder.reset();
        output->close();
        return report_startup_failure(initialization_failure, error.what());
    }

    present_until_done(*screen, *output, done, recorder.get());
    program.join();
    output->leave_graphics();
    // A signal while the terminal was still taking the picture's end (one
    // that stopped reading) ends the run as the signal asks.
    if (const int signal_number = platform::end_signal(); signal_number != 0) end_on_signal(*output, signal_number);
    output->close();
    return status;
}

}  // namespace screen
