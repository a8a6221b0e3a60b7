// A recording: the picture of every refresh, from the first graphics mode to
// the end of the program, encoded into a file on a thread of its own. The
// pictures reach the encoder through a bounded queue, so that recording
// never holds up the program or the presenter on a real clock.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "screen/capture/frame_queue.h"
#include "screen/capture/recorded_frame.h"
#include "screen/capture/frame_writer.h"
#include "screen/capture/recording_format.h"
#include "screen/capture/recording_result.h"
#include "screen/platform/replace_file.h"
#include "screen/virtual_clock.h"

namespace screen {

class Recorder final : private DrawingListener {
public:
    // Loads the encoders and creates the pending file the recording is
    // written into, beside path; nullptr with the reason when either is not
    // possible.
    static std::unique_ptr<Recorder> open(const std::string& path, RecordingFormat format, std::string& reason);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Starts the encoder thread. on_failure runs once, on that thread, when
    // the file cannot be written, so that the run can end.
    void start(std::function<void()> on_failure);
    // On the virtual clock: the program's thread takes each refresh's
    // picture as time jumps to or over the start of its retrace interval,
    // and waits for room in the queue, so no refresh is ever dropped.
    void follow_virtual_clock(const Screen& screen, VirtualClock& clock);
    // On the host's monotonic clock: the program's thread keeps a copy of
    // each picture it finishes, as it stops drawing to wait, and a thread of
    // its own hands that copy over at the start of every retrace interval, so
    // a refresh shows the last frame finished by then, never one half drawn.
    // When the queue is full the refresh is dropped and counted.
    void follow_real_clock(Screen& screen, Clock& clock);
    // At the end of the program: takes the refreshes begun and not yet
    // taken, encodes what is queued, completes the file and puts it under
    // its name, or removes it when it cannot be completed.
    RecordingResult finish();
    // For a run that ends at once (a host signal, a window or the display
    // lost), on any thread: removes the unfinished file, or the finished one
    // when finish() has put it under its name already, so that no run that
    // ends this way leaves it; true when it removed a finished one. A
    // finish() after it or at the same time leaves nothing.
    bool abandon();

private:
    Recorder(std::string path, platform::PendingFile pending, RecordingFormat format)
        : path_(std::move(path)), pending_(std::move(pending)), format_(format) {}

    // On the virtual clock: takes one frame, the picture as it stands, for
    // the refreshes of the recorded timeline that have begun by the given
    // time and not been taken yet.
    void take_refreshes_until(std::int64_t now_ns);
    // The refreshes of that timeline begun by the given time and not yet
    // taken, from next_refresh_ on: how many (0 for none).
    std::int64_t due_refreshes(ScreenMode mode, const RefreshTimeline& timeline, std::int64_t now_ns);
    void drawing_paused(const Screen& screen, std::int64_t now_ns) override;
    void drawing_resumed(std::int64_t now_ns) override;
    // When the real-clock thread must look again; none once it has
    // stopped following the screen.
    std::optional<std::int64_t> next_look_ns(std::int64_t now_ns);
    void capture_loop(Clock& clock);
    // Takes the due refreshes from the last finished picture, waiting for
    // room in the queue if asked; the caller holds finished_mutex_.
    void take_finished_until(std::int64_t now_ns, bool wait_for_room);
    // Fills one frame for the given number of refreshes from next_refresh_
    // on, or counts them dropped when the queue has no room and the caller
    // cannot wait for it.
    template <typename Fill>
    void hand_over(std::int64_t count, std::int64_t late, bool wait_for_room, Fill fill);
    // At the end: the refreshes of the last hand-over, if they were
    // dropped, go into the queue after all, waiting for room, so that the
    // recording lasts as long as the run.
    void hand_over_dropped_end();
    void encode_loop();
    void stop_threads();
    // An encoder's reason, with the file it concerns.
    std::string named_error(const std::string& error) const;
    std::string put_in_place();

    std::string path_;
    platform::PendingFile pending_;
    RecordingFormat format_;
    FrameQueue<RecordedFrame> queue_{32};
    std::thread encoder_, capturer_;
    std::function<void()> on_failure_;

    // Capture state, used by one thread at a time: the program's on the
    // virtual clock, the capture thread's on a real one. On the virtual
    // clock time stands still while the program waits for room in the
    // queue; a real one goes on, and a full queue drops the refreshes.
    const Screen* screen_ = nullptr;
    bool real_clock_ = false;
    bool started_ = false, following_ = true, ended_at_mode_switch_ = false;
    ScreenMode mode_ = ScreenMode::TextMode;
    RefreshTimeline recorded_timeline_;
    std::int64_t next_refresh_ = 0;
    std::int64_t refreshes_ = 0, dropped_ = 0, late_ = 0;
    // The frame of the latest hand-over, while it is one that was dropped.
    RecordedFrame dropped_end_;
    bool have_dropped_end_ = false;

    // On a real clock: the last picture the program finished, with the mode
    // and timeline it belongs to and the change count it was copied at,
    // shared by the program's thread and the capture thread under the lock.
    // The program went on drawing after its latest pause at resumed_ns_
    // (the largest value while it has not); whether a refresh has begun
    // during that pause.
    std::mutex finished_mutex_;
    bool have_finished_ = false;
    ScreenMode finished_mode_ = ScreenMode::TextMode;
    RefreshTimeline finished_timeline_;
    std::uint64_t finished_changes_ = 0;
    std::array<std::uint8_t, Screen::pixel_bytes> finished_storage_{};
    Palette finished_palette_{};
    std::atomic<std::int64_t> resumed_ns_{0};
    bool pause_had_refresh_ = false;

    std::mutex stop_mutex_;
    std::condition_variable stop_changed_;
    bool stop_requested_ = false;

    // Encoder state, used by the encoder thread until it is joined.
    std::unique_ptr<FrameWriter> writer_;
    std::string error_;
    std::atomic<bool> failed_{false};
    bool finished_ = false;

    // Putting the file under its name and abandoning it exclude each other.
    std::mutex placing_mutex_;
    bool abandoned_ = false, placed_ = false;
};

}  // namespace screen
