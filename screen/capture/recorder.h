// A recording: the picture of every refresh, from the first graphics mode to
// the end of the program, encoded into a file on a thread of its own. The
// pictures reach the encoder through a bounded queue, so that recording
// never holds up the program or the presenter on a real clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "screen/capture/frame_queue.h"
#include "screen/capture/frame_writer.h"
#include "screen/capture/recording_format.h"
#include "screen/platform/replace_file.h"
#include "screen/virtual_clock.h"

namespace screen {

struct RecordingResult {
    std::string error;  // why the file was not written; "" when it was
    std::int64_t refreshes = 0;
    // Refreshes left out because the encoder had fallen behind.
    std::int64_t dropped = 0;
    // The program never entered a graphics mode: there was nothing to record.
    bool empty = false;
    // The program switched to another graphics mode, where the file ends.
    bool ended_at_mode_switch = false;
};

class Recorder {
public:
    // Loads the encoders and creates the pending file the recording is
    // written into, beside path; nullptr with the reason when either is not
    // possible.
    static std::unique_ptr<Recorder> open(const std::string& path, RecordingFormat format, std::string& reason);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Starts the encoder thread. on_failure runs once, on that thread, when
    // the file cannot be written, so that the run can end.
    void start(std::function<void()> on_failure);
    // On the virtual clock: the program's thread takes each refresh's
    // picture as time jumps to or over the start of its retrace interval,
    // and waits for room in the queue, so no refresh is ever dropped.
    void follow_virtual_clock(const Screen& screen, VirtualClock& clock);
    // On the host's monotonic clock: a thread of its own takes the picture
    // at the start of every retrace interval; when the queue is full the
    // refresh is dropped and counted.
    void follow_real_clock(const Screen& screen, Clock& clock);
    // At the end of the program: takes the refreshes begun and not yet
    // taken, encodes what is queued, completes the file and puts it under
    // its name, or removes it when it cannot be completed.
    RecordingResult finish();
    // For a run that ends at once (a host signal, a window or the display
    // lost): removes the unfinished file.
    void abandon();

private:
    Recorder(std::string path, platform::PendingFile pending, RecordingFormat format)
        : path_(std::move(path)), pending_(std::move(pending)), format_(format) {}

    // Takes one frame for the refreshes of the recorded timeline that have
    // begun by the given time and not been taken yet.
    void take_refreshes_until(std::int64_t now_ns);
    // When the real-clock thread must look again.
    std::int64_t next_look_ns(std::int64_t now_ns) const;
    void capture_loop(Clock& clock);
    void encode_loop();
    void stop_threads();
    std::string put_in_place();

    std::string path_;
    platform::PendingFile pending_;
    RecordingFormat format_;
    FrameQueue queue_{32};
    std::thread encoder_, capturer_;
    std::function<void()> on_failure_;

    // Capture state, used by one thread at a time: the program's on the
    // virtual clock, the capture thread's on a real one.
    const Screen* screen_ = nullptr;
    bool wait_for_room_ = false;
    bool started_ = false, following_ = true, ended_at_mode_switch_ = false;
    ScreenMode mode_ = ScreenMode::TextMode;
    std::int64_t timeline_start_ns_ = 0;  // tells one timeline from the next
    std::int64_t next_refresh_ = 0;
    std::int64_t refreshes_ = 0, dropped_ = 0;

    std::mutex stop_mutex_;
    std::condition_variable stop_changed_;
    bool stop_requested_ = false;

    // Encoder state, used by the encoder thread until it is joined.
    std::unique_ptr<FrameWriter> writer_;
    std::string error_;
    std::atomic<bool> failed_{false};
    bool finished_ = false;
};

}  // namespace screen
