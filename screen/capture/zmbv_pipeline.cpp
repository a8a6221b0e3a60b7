// The stream is one zlib stream across frames, so one thread compresses
// them all, in order: the bytes are the same whatever the threads' timing.
#include "screen/capture/zmbv_pipeline.h"

#include <algorithm>
#include <utility>

namespace screen {

ZmbvPipeline::ZmbvPipeline(int compression_level, int strategy, std::size_t capacity, PacketSink sink)
    : compressor_(compression_level, strategy), sink_(std::move(sink)) {
    for (std::size_t i = 0; i < std::max<std::size_t>(capacity, 1); ++i) {
        frames_.push_back(std::make_unique<ZmbvFrame>());
        free_.push_back(frames_.back().get());
    }
    thread_ = std::thread([this] { run(); });
}

ZmbvPipeline::~ZmbvPipeline() {
    {
        std::lock_guard lock(mutex_);
        pending_.clear();
    }
    stop();
}

ZmbvFrame* ZmbvPipeline::acquire() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !free_.empty() || !error_.empty(); });
    if (!error_.empty()) return nullptr;
    ZmbvFrame* frame = free_.front();
    free_.pop_front();
    return frame;
}

void ZmbvPipeline::submit(ZmbvFrame* frame, std::int64_t refresh) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back({frame, refresh});
    }
    changed_.notify_all();
}

std::string ZmbvPipeline::finish() {
    stop();
    return error();
}

std::string ZmbvPipeline::error() {
    std::lock_guard lock(mutex_);
    return error_;
}

void ZmbvPipeline::stop() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ZmbvPipeline::run() {
    std::vector<std::uint8_t> packet;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !pending_.empty() || closing_; });
        if (pending_.empty()) return;
        const Pending next = pending_.front();
        pending_.pop_front();
        lock.unlock();
        std::string error = compressor_.compress(*next.frame, packet);
        if (error.empty()) error = sink_(packet, next.frame->key, next.refresh);
        lock.lock();
        free_.push_back(next.frame);
        if (!error.empty()) {
            error_ = std::move(error);
            pending_.clear();
        }
        changed_.notify_all();
        if (!error_.empty()) return;
    }
}

}  // namespace screen
