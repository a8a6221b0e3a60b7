// The file is written as a pending file beside its target and takes the
// target's place only once complete, so a failed or interrupted run never
// leaves a half-written file under the name asked for.
#include "screen/capture/recorder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "screen/capture/recording_module.h"
#include "screen/platform/platform.h"

namespace screen {
namespace {

// How often the real-clock thread looks for the first graphics mode.
constexpr std::int64_t text_mode_look_ns = 2'000'000;

}  // namespace

std::string Recorder::named_error(const std::string& error) const {
    if (error.empty() || error.find(path_) != std::string::npos) return error;
    return path_ + ": " + error;
}

std::unique_ptr<Recorder> Recorder::open(const std::string& path, RecordingFormat format, std::string& reason) {
    if (!load_recording_module(reason)) return nullptr;
    int error = 0;
    platform::PendingFile pending = platform::create_pending(path, error);
    if (pending.fd < 0) {
        reason = "cannot record into " + path + ": " + std::strerror(error);
        return nullptr;
    }
    return std::unique_ptr<Recorder>(new Recorder(path, std::move(pending), format));
}

Recorder::~Recorder() {
    if (finished_) return;
    stop_threads();
    platform::discard_pending(pending_);
}

void Recorder::start(std::function<void()> on_failure) {
    on_failure_ = std::move(on_failure);
    encoder_ = std::thread([this] { encode_loop(); });
}

void Recorder::follow_virtual_clock(const Screen& screen, VirtualClock& clock) {
    screen_ = &screen;
    clock.set_jump_listener([this](std::int64_t, std::int64_t to_ns) { take_refreshes_until(to_ns); });
}

void Recorder::follow_real_clock(Screen& screen, Clock& clock) {
    real_clock_ = true;
    screen.set_drawing_listener(this);
    capturer_ = std::thread([this, &clock] { capture_loop(clock); });
}

std::int64_t Recorder::due_refreshes(ScreenMode mode, const RefreshTimeline& timeline, std::int64_t now_ns) {
    if (!following_ || mode == ScreenMode::TextMode) return 0;
    if (!started_) {
        started_ = true;
        mode_ = mode;
        recorded_timeline_ = timeline;
    } else if (mode != mode_ || timeline.retrace_start_ns(0) != recorded_timeline_.retrace_start_ns(0)) {
        following_ = false;
        ended_at_mode_switch_ = true;
        return 0;
    }
    return std::max<std::int64_t>(0, timeline.last_retrace_begun(now_ns) - next_refresh_ + 1);
}

template <typename Fill>
void Recorder::hand_over(std::int64_t count, std::int64_t late, bool wait_for_room, Fill fill) {
    if (RecordedFrame* frame = queue_.acquire(wait_for_room)) {
        fill(*frame);
        frame->refresh = next_refresh_;
        frame->refreshes = count;
        queue_.publish(frame);
        have_dropped_end_ = false;
    } else if (!failed_.load()) {
        fill(dropped_end_);
        dropped_end_.refresh = next_refresh_;
        dropped_end_.refreshes = count;
        have_dropped_end_ = true;
        dropped_ += count;
    }
    refreshes_ += count;
    late_ += late;
    next_refresh_ += count;
}

void Recorder::hand_over_dropped_end() {
    if (!have_dropped_end_) return;
    have_dropped_end_ = false;
    if (RecordedFrame* frame = queue_.acquire(true)) {
        std::swap(*frame, dropped_end_);
        dropped_ -= frame->refreshes;
        queue_.publish(frame);
    }
}

void Recorder::take_refreshes_until(std::int64_t now_ns) {
    // The mode first: a mode switch restarts the timeline before it sets
    // the mode, so the timeline read after it is at least as new. Time
    // stands still while the program draws, so the picture as it stands
    // is the one of every refresh the jump passes; they all show it.
    const ScreenMode mode = screen_->mode();
    const RefreshTimeline timeline = screen_->timeline();
    if (const std::int64_t count = due_refreshes(mode, timeline, now_ns); count > 0) {
        hand_over(count, 0, true, [&](RecordedFrame& frame) { take_picture(*screen_, frame); });
    }
}

void Recorder::take_finished_until(std::int64_t now_ns, bool wait_for_room) {
    if (!have_finished_) return;
    const std::int64_t count = due_refreshes(finished_mode_, finished_timeline_, now_ns);
    if (count == 0) return;
    // Every refresh due began after the program's latest pause (it hands
    // over what is due as it pauses). The first one to begin while it
    // waits is the one its wait was for; any further one (its wake-up came
    // a refresh late) and any that began after it went on drawing are late.
    const std::int64_t waited_through = finished_timeline_.last_retrace_begun(resumed_ns_.load());
    const std::int64_t while_waiting = std::clamp<std::int64_t>(waited_through - next_refresh_ + 1, 0, count);
    const std::int64_t on_time = while_waiting > 0 && !pause_had_refresh_ ? 1 : 0;
    if (while_waiting > 0) pause_had_refresh_ = true;
    hand_over(count, count - on_time, wait_for_room, [&](RecordedFrame& frame) {
        set_picture(finished_mode_, finished_storage_.data(), finished_palette_, frame);
    });
}

void Recorder::drawing_paused(const Screen& screen, std::int64_t now_ns) {
    std::lock_guard lock(finished_mutex_);
    if (!following_) return;
    // Refreshes begun before this moment showed the picture finished before
    // it. The program must not wait for the encoder.
    take_finished_until(now_ns, false);
    // Nothing changes the picture here but this thread: the count read
    // first is the picture's.
    const std::uint64_t changes = screen.picture_changes();
    const ScreenMode mode = screen.mode();
    const RefreshTimeline timeline = screen.timeline();
    if (!have_finished_ || changes != finished_changes_ || mode != finished_mode_ ||
        timeline.retrace_start_ns(0) != finished_timeline_.retrace_start_ns(0)) {
        have_finished_ = true;
        finished_changes_ = changes;
        finished_mode_ = mode;
        finished_timeline_ = timeline;
        screen.copy_pixel_storage(finished_storage_.data());
        for (int entry = 0; entry < 256; ++entry) finished_palette_[entry] = screen.palette_entry(entry);
    }
    resumed_ns_.store(std::numeric_limits<std::int64_t>::max());
    pause_had_refresh_ = false;
}

void Recorder::drawing_resumed(std::int64_t now_ns) { resumed_ns_.store(now_ns); }

std::optional<std::int64_t> Recorder::next_look_ns(std::int64_t now_ns) {
    std::lock_guard lock(finished_mutex_);
    if (!following_) return std::nullopt;
    if (started_) return recorded_timeline_.retrace_start_ns(next_refresh_);
    if (have_finished_ && finished_mode_ != ScreenMode::TextMode) return finished_timeline_.retrace_start_ns(0);
    return now_ns + text_mode_look_ns;
}

void Recorder::capture_loop(Clock& clock) {
    // Wakes within a few microseconds of the retrace start.
    platform::prepare_waiting_thread();
    std::unique_lock lock(stop_mutex_);
    for (;;) {
        if (const std::optional<std::int64_t> look_ns = next_look_ns(clock.now_ns())) {
            // The clock is the host's monotonic one, as steady_clock is.
            const std::chrono::steady_clock::time_point wake{std::chrono::nanoseconds(*look_ns)};
            stop_changed_.wait_until(lock, wake, [&] { return stop_requested_; });
        } else {
            stop_changed_.wait(lock, [&] { return stop_requested_; });
        }
        // A stop asked for while a picture is being taken gets one more
        // look, so that every refresh begun before it is taken. That last
        // one waits for the encoder, and takes back a drop of the refreshes
        // just before: nothing is due after them, and a dropped end would
        // cut the recording short of the run.
        const bool stopping = stop_requested_;
        lock.unlock();
        {
            std::lock_guard finished_lock(finished_mutex_);
            take_finished_until(clock.now_ns(), stopping);
            if (stopping) hand_over_dropped_end();
        }
        lock.lock();
        if (stopping) return;
    }
}

void Recorder::encode_loop() {
    while (RecordedFrame* frame = queue_.next()) {
        if (!failed_.load()) {
            if (!writer_) writer_ = open_frame_writer(format_, pending_.write_path, frame->mode, real_clock_, error_);
            if (writer_) error_ = writer_->write(*frame);
            if (!error_.empty()) {
                error_ = named_error(error_);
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
    {
        std::lock_guard lock(finished_mutex_);
        following_ = false;
    }
    queue_.close();
    if (encoder_.joinable()) encoder_.join();
}

RecordingResult Recorder::finish() {
    RecordingResult result;
    stop_threads();
    finished_ = true;
    if (error_.empty() && writer_) error_ = named_error(writer_->finish());
    const bool written = writer_ != nullptr;
    writer_.reset();
    {
        std::lock_guard lock(placing_mutex_);
        if (error_.empty() && written) {
            if (abandoned_) {
                error_ = "the run was ended before " + path_ + " was complete";
            } else {
                error_ = put_in_place();
                placed_ = error_.empty();
            }
        }
        if (!error_.empty() || !written) platform::discard_pending(pending_);
    }
    result.error = error_;
    result.refreshes = refreshes_;
    result.dropped = dropped_;
    result.late = late_;
    result.empty = error_.empty() && !written;
    result.ended_at_mode_switch = ended_at_mode_switch_;
    return result;
}

std::string Recorder::put_in_place() {
    if (const int error = platform::commit_pending(pending_); error != 0) {
        return "cannot write " + path_ + ": " + std::strerror(error);
    }
    return "";
}

bool Recorder::abandon() {
    std::lock_guard lock(placing_mutex_);
    abandoned_ = true;
    platform::discard_pending(pending_);
    // The file put in place, which for a symbolic link is the one it leads to.
    return placed_ && platform::remove_file(pending_.target);
}

}  // namespace screen
