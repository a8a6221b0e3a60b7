/*
 * Frames circulate by pointer: free_ to the filling thread, filled_ to the encoder, then back to
 * free_. Both waits share one condition variable, so changes notify all waiters; waking just one
 * could pick a thread whose condition still fails.
 */
#include "screen/capture/frame_queue.h"

namespace screen {

FrameQueue::FrameQueue(std::size_t capacity) {
    for (std::size_t i = 0; i < capacity; ++i) {
        frames_.push_back(std::make_unique<RecordedFrame>());
        // The pointer stays valid while frames_ grows, since each frame has its own allocation.
        free_.push_back(frames_.back().get());
    }
}

RecordedFrame* FrameQueue::acquire(bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) changed_.wait(lock, [&] { return closed_ || !free_.empty(); });
    // After closing, even a free frame is refused.
    if (closed_ || free_.empty()) return nullptr;
    RecordedFrame* frame = free_.front();
    free_.pop_front();
    return frame;
}

void FrameQueue::publish(RecordedFrame* frame) {
    {
        std::lock_guard lock(mutex_);
        filled_.push_back(frame);
    }
    changed_.notify_all();
}

RecordedFrame* FrameQueue::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !filled_.empty(); });
    // Tests filled_, not closed_, so frames published before closing still come out.
    if (filled_.empty()) return nullptr;
    RecordedFrame* frame = filled_.front();
    filled_.pop_front();
    return frame;
}

void FrameQueue::release(RecordedFrame* frame) {
    {
        std::lock_guard lock(mutex_);
        free_.push_back(frame);
    }
    changed_.notify_all();
}

void FrameQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

}  // namespace screen
