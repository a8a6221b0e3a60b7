// The bounded hand-over of frames between two threads: a fixed set of
// frames, each either free or waiting for the other thread, so that nothing
// is allocated once the frames have their size. It carries the pictures
// from the thread that takes them to the encoder's, and the lossless coder's
// frames to its compressing thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace screen {

template <typename Frame>
class FrameQueue {
public:
    explicit FrameQueue(std::size_t capacity) {
        for (std::size_t i = 0; i < capacity; ++i) {
            frames_.push_back(std::make_unique<Frame>());
            free_.push_back(frames_.back().get());
        }
    }

    // A free frame to fill: nullptr when none is free and wait is false, or
    // once the queue is closed.
    Frame* acquire(bool wait) {
        std::unique_lock lock(mutex_);
        if (wait) changed_.wait(lock, [&] { return closed_ || !free_.empty(); });
        if (closed_ || free_.empty()) return nullptr;
        Frame* frame = free_.front();
        free_.pop_front();
        return frame;
    }
    // Hands a filled frame to the other thread.
    void publish(Frame* frame) {
        {
            std::lock_guard lock(mutex_);
            filled_.push_back(frame);
        }
        changed_.notify_all();
    }
    // The oldest filled frame, waiting for one; nullptr once the queue is
    // closed and every frame handed over has been taken.
    Frame* next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || !filled_.empty(); });
        if (filled_.empty()) return nullptr;
        Frame* frame = filled_.front();
        filled_.pop_front();
        return frame;
    }
    // Gives a frame taken with next() back for reuse.
    void release(Frame* frame) {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(frame);
        }
        changed_.notify_all();
    }
    // No more frames: next() drains what is left, acquire() gives nothing.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Frame>> frames_;
    std::deque<Frame*> free_, filled_;
    bool closed_ = false;
};

}  // namespace screen
