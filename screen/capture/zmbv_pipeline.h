// Compresses ZMBV frames on a thread of its own, in the order they come,
// and hands each packet on, so that comparing the next pictures and
// compressing the last ones take two cores. A fixed set of frames passes
// between the two threads: nothing is allocated once each has its size.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screen/capture/frame_queue.h"
#include "screen/capture/zmbv_encoder.h"

namespace screen {

class ZmbvPipeline {
public:
    // Takes a frame's packet, whether it is a key frame and the refresh it
    // shows; "" on success, else why it cannot be written. Runs on the
    // pipeline's thread.
    using PacketSink = std::function<std::string(const std::vector<std::uint8_t>& packet, bool key,
                                                 std::int64_t refresh)>;

    // capacity frames (at least 1) between the threads.
    ZmbvPipeline(int compression_level, int strategy, std::size_t capacity, PacketSink sink);
    // Stops the thread; frames not yet compressed are dropped.
    ~ZmbvPipeline();
    ZmbvPipeline(const ZmbvPipeline&) = delete;
    ZmbvPipeline& operator=(const ZmbvPipeline&) = delete;

    // A free frame to code into, waiting for one; nullptr once compressing
    // or the sink failed (error() says why).
    ZmbvFrame* acquire();
    // Hands a frame from acquire() on, to be compressed as the refresh's.
    void submit(ZmbvFrame* frame, std::int64_t refresh);
    // Waits until every frame handed on has reached the sink and stops the
    // thread: "" when all of them did, else why not.
    std::string finish();
    // Why compressing or the sink failed; "" while neither has.
    std::string error();

private:
    void run();

    ZmbvCompressor compressor_;
    PacketSink sink_;
    FrameQueue<ZmbvFrame> queue_;
    // Set by the destructor: the frames still waiting are dropped.
    std::atomic<bool> dropping_{false};
    std::mutex error_mutex_;
    std::string error_;
    // Last, so that it starts when everything it uses is ready.
    std::thread thread_;
};

}  // namespace screen
