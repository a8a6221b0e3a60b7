// The bounded hand-over between the thread that takes pictures and the
// encoder thread: a fixed set of frames, each either free or waiting to be
// encoded, so that nothing is allocated once the frames have their size.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "screen/capture/recorded_frame.h"

namespace screen {

class FrameQueue {
public:
    explicit FrameQueue(std::size_t capacity);

    // A free frame to fill: nullptr when none is free and wait is false, or
    // once the queue is closed.
    RecordedFrame* acquire(bool wait);
    // Hands a filled frame to the encoder.
    void publish(RecordedFrame* frame);
    // The oldest filled frame, waiting for one; nullptr once the queue is
    // closed and every frame handed over has been taken.
    RecordedFrame* next();
    // Gives a frame taken with next() back for reuse.
    void release(RecordedFrame* frame);
    // No more frames: next() drains what is left, acquire() gives nothing.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<RecordedFrame>> frames_;
    std::deque<RecordedFrame*> free_, filled_;
    bool closed_ = false;
};

}  // namespace screen
