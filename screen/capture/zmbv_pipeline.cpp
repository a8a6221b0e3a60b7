// The stream is one zlib stream across frames, so one thread compresses
// them all, in order: the bytes are the same whatever the threads' timing.
#include "screen/capture/zmbv_pipeline.h"

#include <algorithm>
#include <utility>

namespace screen {

ZmbvPipeline::ZmbvPipeline(int compression_level, int strategy, std::size_t capacity, PacketSink sink)
    : compressor_(compression_level, strategy),
      sink_(std::move(sink)),
      queue_(std::max<std::size_t>(capacity, 1)),
      thread_([this] { run(); }) {}

ZmbvPipeline::~ZmbvPipeline() {
    dropping_.store(true);
    finish();
}

ZmbvFrame* ZmbvPipeline::acquire() { return queue_.acquire(true); }

void ZmbvPipeline::submit(ZmbvFrame* frame, std::int64_t refresh) {
    frame->refresh = refresh;
    queue_.publish(frame);
}

std::string ZmbvPipeline::finish() {
    queue_.close();
    if (thread_.joinable()) thread_.join();
    return error();
}

std::string ZmbvPipeline::error() {
    std::lock_guard lock(error_mutex_);
    return error_;
}

void ZmbvPipeline::run() {
    std::vector<std::uint8_t> packet;
    bool failed = false;
    while (ZmbvFrame* frame = queue_.next()) {
        // After a failure, and when dropping, the frames still waiting are
        // only given back.
        if (!failed && !dropping_.load()) {
            std::string error = compressor_.compress(*frame, packet);
            if (error.empty()) error = sink_(packet, frame->key, frame->refresh);
            if (!error.empty()) {
                failed = true;
                {
                    std::lock_guard lock(error_mutex_);
                    error_ = std::move(error);
                }
                // The coding thread gets no more frames to fill.
                queue_.close();
            }
        }
        queue_.release(frame);
    }
}

}  // namespace screen
