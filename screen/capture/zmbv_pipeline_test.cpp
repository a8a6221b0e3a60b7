#include "screen/capture/zmbv_pipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace screen {
namespace {

struct Written {
    std::vector<std::uint8_t> packet;
    bool key;
    std::int64_t refresh;
    bool operator==(const Written&) const = default;
};

constexpr int width = 64, height = 48;

// A picture that changes in some blocks each frame, and not at all every
// third frame.
std::vector<std::uint8_t> picture_of(int frame) {
    std::vector<std::uint8_t> entries(width * height);
    const int moved = frame - frame / 3;
    for (int i = 0; i < 40; ++i) entries[static_cast<std::size_t>((i * 97 + moved * 13) % (width * height))] = 9;
    return entries;
}

// Every frame's packet, compressed on one thread.
std::vector<Written> written_on_one_thread(int frames) {
    ZmbvFrameCoder coder(width, height, 16, 5);
    ZmbvCompressor compressor(1, Z_DEFAULT_STRATEGY);
    std::vector<Written> written;
    const std::array<std::uint32_t, 256> colours{};
    for (int frame = 0; frame < frames; ++frame) {
        ZmbvFrame coded;
        coder.code(picture_of(frame).data(), colours, coded);
        Written packet{{}, coded.key, 100 + frame};
        EXPECT_EQ(compressor.compress(coded, packet.packet), "");
        written.push_back(packet);
    }
    return written;
}

// The sink gets every packet in order, the same bytes as on one thread,
// however few frames the threads share.
TEST(ZmbvPipeline, PacketsArriveInOrderAsOnOneThread) {
    constexpr int frames = 23;
    const std::vector<Written> expected = written_on_one_thread(frames);
    for (const std::size_t capacity : {1U, 2U, 4U}) {
        SCOPED_TRACE(testing::Message() << capacity << " frames between the threads");
        std::vector<Written> written;
        ZmbvPipeline pipeline(1, Z_DEFAULT_STRATEGY, capacity,
                              [&](const std::vector<std::uint8_t>& packet, bool key, std::int64_t refresh) {
                                  written.push_back({packet, key, refresh});
                                  return std::string();
                              });
        ZmbvFrameCoder coder(width, height, 16, 5);
        const std::array<std::uint32_t, 256> colours{};
        for (int frame = 0; frame < frames; ++frame) {
            ZmbvFrame* coded = pipeline.acquire();
            ASSERT_NE(coded, nullptr);
            coder.code(picture_of(frame).data(), colours, *coded);
            pipeline.submit(coded, 100 + frame);
        }
        EXPECT_EQ(pipeline.finish(), "");
        EXPECT_EQ(written, expected);
    }
}

// The sink's first failure stops the pipeline: nothing more reaches the
// sink, a frame asked for after it is refused, and the end says why.
TEST(ZmbvPipeline, TheSinksFailureIsReportedAndStopsIt) {
    int calls = 0;
    ZmbvPipeline pipeline(1, Z_DEFAULT_STRATEGY, 2, [&](const std::vector<std::uint8_t>&, bool, std::int64_t refresh) {
        ++calls;
        return refresh == 3 ? std::string("disk full") : std::string();
    });
    ZmbvFrameCoder coder(width, height, 16, 5);
    const std::array<std::uint32_t, 256> colours{};
    int refused_at = -1;
    for (int frame = 0; frame < 50 && refused_at < 0; ++frame) {
        ZmbvFrame* coded = pipeline.acquire();
        if (coded == nullptr) {
            refused_at = frame;
            break;
        }
        coder.code(picture_of(frame).data(), colours, *coded);
        pipeline.submit(coded, frame);
    }
    // At most the two frames in flight were coded after the failing one.
    EXPECT_GE(refused_at, 4);
    EXPECT_LE(refused_at, 5);
    EXPECT_EQ(pipeline.error(), "disk full");
    EXPECT_EQ(pipeline.finish(), "disk full");
    EXPECT_EQ(calls, 4);
}

}  // namespace
}  // namespace screen
