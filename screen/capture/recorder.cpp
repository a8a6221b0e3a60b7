// The file is written under a temporary name beside its own and renamed
// only once complete, so a failed or interrupted run never leaves a
// half-written file under the name asked for.
#include "screen/capture/recorder.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "screen/platform/platform.h"

namespace screen {
namespace {

// How often the real-clock thread looks for the first graphics mode.
constexpr std::int64_t text_mode_look_ns = 2'000'000;

}  // namespace

std::unique_ptr<Recorder> Recorder::open(const std::string& path, RecordingFormat format, std::string& reason) {
    int error = 0;
    const platform::TemporaryFile temporary = platform::create_temporary_beside(path, error);
    if (temporary.fd < 0) {
        reason = "cannot record into " + path + ": " + std::strerror(error);
        return nullptr;
    }
    platform::close_file(temporary.fd);
    return std::unique_ptr<Recorder>(new Recorder(path, temporary.path, format));
}

Recorder::~Recorder() {
    if (finished_) return;
    stop_threads();
    platform::remove_file(temporary_path_);
}

void Recorder::start(std::function<void()> on_failure) {
    on_failure_ = std::move(on_failure);
    encoder_ = std::thread([this] { encode_loop(); });
}

void Recorder::follow_virtual_clock(const Screen& screen, VirtualClock& clock) {
    screen_ = &screen;
    wait_for_room_ = true;
    clock.set_jump_listener([this](std::int64_t, std::int64_t to_ns) { take_refreshes_until(to_ns); });
}

void Recorder::follow_real_clock(const Screen& screen, Clock& clock) {
    screen_ = &screen;
    capturer_ = std::thread([this, &clock] { capture_loop(clock); });
}

void Recorder::take_refreshes_until(std::int64_t now_ns) {
    if (!following_) return;
    // The mode first: a mode switch restarts the timeline before it sets
    // the mode, so the timeline read after it is at least as new.
    const ScreenMode mode = screen_->mode();
    const RefreshTimeline timeline = screen_->timeline();
    if (mode == ScreenMode::TextMode) return;
    const std::int64_t timeline_start_ns = timeline.retrace_start_ns(0);
    if (!started_) {
        started_ = true;
        mode_ = mode;
        timeline_start_ns_ = timeline_start_ns;
    } else if (mode != mode_ || timeline_start_ns != timeline_start_ns_) {
        following_ = false;
        ended_at_mode_switch_ = true;
        return;
    }
    const std::int64_t begun = timeline.last_retrace_begun(now_ns);
    if (begun < next_refresh_) return;
    // Refreshes that passed unseen (the thread was held up) showed the
    // picture of this moment as near as can be told.
    const std::int64_t count = begun - next_refresh_ + 1;
    if (RecordedFrame* frame = queue_.acquire(wait_for_room_)) {
        take_picture(*screen_, mode, *frame);
        frame->refresh = next_refresh_;
        frame->refreshes = count;
        queue_.publish(frame);
    } else if (!failed_.load()) {
        dropped_ += count;
    }
    refreshes_ += count;
    next_refresh_ = begun + 1;
}

std::int64_t Recorder::next_look_ns(std::int64_t now_ns) const {
    if (!started_) return now_ns + text_mode_look_ns;
    return screen_->timeline().retrace_start_ns(next_refresh_);
}

void Recorder::capture_loop(Clock& clock) {
    // Wakes within a few microseconds of the retrace start.
    platform::prepare_waiting_thread();
    std::unique_lock lock(stop_mutex_);
    for (;;) {
        if (following_) {
            // The clock is the host's monotonic one, as steady_clock is.
            const std::chrono::steady_clock::time_point wake{std::chrono::nanoseconds(next_look_ns(clock.now_ns()))};
            stop_changed_.wait_until(lock, wake, [&] { return stop_requested_; });
        } else {
            stop_changed_.wait(lock, [&] { return stop_requested_; });
        }
        // A stop asked for while a picture is being taken gets one more
        // look, so that every refresh begun before it is taken.
        const bool stopping = stop_requested_;
        lock.unlock();
        take_refreshes_until(clock.now_ns());
        lock.lock();
        if (stopping) return;
    }
}

void Recorder::encode_loop() {
    while (RecordedFrame* frame = queue_.next()) {
        if (!failed_.load()) {
            if (!writer_) writer_ = open_frame_writer(format_, temporary_path_, frame->mode, error_);
            if (writer_) error_ = writer_->write(*frame);
            if (!error_.empty()) {
                failed_.store(true);
                // Frees a program thread that waits for room.
                queue_.close();
                if (on_failure_) on_failure_();
            }
        }
        queue_.release(frame);
    }
}

void Recorder::stop_threads() {
    // The real-clock thread takes what began before the end on its way out.
    if (capturer_.joinable()) {
        {
            std::lock_guard lock(stop_mutex_);
            stop_requested_ = true;
        }
        stop_changed_.notify_all();
        capturer_.join();
    }
    following_ = false;
    queue_.close();
    if (encoder_.joinable()) encoder_.join();
}

RecordingResult Recorder::finish() {
    RecordingResult result;
    stop_threads();
    finished_ = true;
    if (error_.empty() && writer_) error_ = writer_->finish();
    const bool written = writer_ != nullptr;
    writer_.reset();
    if (error_.empty() && written) error_ = put_in_place();
    if (!error_.empty() || !written) platform::remove_file(temporary_path_);
    result.error = error_;
    result.refreshes = refreshes_;
    result.dropped = dropped_;
    result.empty = error_.empty() && !written;
    result.ended_at_mode_switch = ended_at_mode_switch_;
    return result;
}

std::string Recorder::put_in_place() {
    if (const int error = platform::flush_file_to_disk(temporary_path_); error != 0) {
        return "cannot write " + path_ + ": " + std::strerror(error);
    }
    if (const int error = platform::replace_file(temporary_path_, path_); error != 0) {
        return "cannot write " + path_ + ": " + std::strerror(error);
    }
    return "";
}

void Recorder::abandon() { platform::remove_file(temporary_path_); }

}  // namespace screen
