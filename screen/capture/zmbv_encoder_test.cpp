/*
 * Drives the frame coder and the compressor together on small made-up pictures and checks the
 * packets in two ways. One is a round trip: FFmpeg decodes them, and entries and palette must come
 * back exactly. The other compares bytes: two runs, the two ways into the coder, and the
 * compressor against zlib's own wrapped stream. Coder, compressor and decoder each carry state
 * from frame to frame, so a test makes new ones for a stream and feeds them in order.
 */
#include "screen/capture/zmbv_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace screen {
namespace {

// The two steps on one thread.
class Encoder {
public:
    // Level 1 throughout; the last test is the one that goes through the other levels.
    Encoder(int width, int height, int block_size, int key_interval, int strategy = Z_DEFAULT_STRATEGY)
        : coder_(width, height, block_size, key_interval), compressor_(1, strategy) {}

    // Returns the compressor's result, "" on success. Every frame coded must also be compressed,
    // since the next one is coded against it and continues its zlib stream.
    std::string encode(const std::uint8_t* entries, const std::array<std::uint32_t, 256>& colours,
                       std::vector<std::uint8_t>& packet, bool& key) {
        coder_.code(entries, colours, frame_);
        key = frame_.key;
        return compressor_.compress(frame_, packet);
    }
    std::string encode_bits(const std::uint8_t* entries, const std::uint8_t* bits, std::uint8_t set_entry,
                            const std::array<std::uint32_t, 256>& colours, std::vector<std::uint8_t>& packet,
                            bool& key) {
        coder_.code_bits(entries, bits, set_entry, colours, frame_);
        key = frame_.key;
        return compressor_.compress(frame_, packet);
    }

private:
    ZmbvFrameCoder coder_;
    ZmbvCompressor compressor_;
    // Kept between calls so that its storage is reused; the coder clears or reassigns what the
    // last frame left.
    ZmbvFrame frame_;
};

struct Picture {
    std::vector<std::uint8_t> entries;
    std::array<std::uint32_t, 256> colours{};
};

// FFmpeg's own decoder, which players use: each packet must decode on its
// own arrival into exactly the picture and palette coded.
class Decoder {
public:
    Decoder(int width, int height) {
        context_ = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_ZMBV));
        // The packets carry the block size but not the picture's, so the decoder has to be told it
        // before it is opened.
        context_->width = width;
        context_->height = height;
        EXPECT_EQ(avcodec_open2(context_, avcodec_find_decoder(AV_CODEC_ID_ZMBV), nullptr), 0);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
    }
    ~Decoder() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
    }

    // Packets must come in coding order: all but key frames hold only differences from the picture
    // before. Failures are recorded without stopping, because GoogleTest's ASSERT macros need a
    // function that returns void.
    Picture decode(const std::vector<std::uint8_t>& bytes, bool key) {
        // Allocated through FFmpeg for the zeroed padding after the data, which its decoders may
        // read into.
        EXPECT_EQ(av_new_packet(packet_, static_cast<int>(bytes.size())), 0);
        std::memcpy(packet_->data, bytes.data(), bytes.size());
        if (key) packet_->flags |= AV_PKT_FLAG_KEY;
        EXPECT_EQ(avcodec_send_packet(context_, packet_), 0);
        // Sending leaves the packet with the caller, and the decoder holds its own reference to
        // what it still needs.
        av_packet_unref(packet_);
        Picture picture;
        if (avcodec_receive_frame(context_, frame_) != 0) {
            ADD_FAILURE() << "no picture decoded";
            // Entries are still empty here, so the caller's comparison fails as well.
            return picture;
        }
        EXPECT_EQ(frame_->format, AV_PIX_FMT_PAL8);
        for (int y = 0; y < frame_->height; ++y) {
            // Rows may be padded, so each starts a linesize after the one before and only the
            // picture's width is copied.
            const std::uint8_t* row = frame_->data[0] + static_cast<std::ptrdiff_t>(y) * frame_->linesize[0];
            picture.entries.insert(picture.entries.end(), row, row + frame_->width);
        }
        const auto* palette = reinterpret_cast<const std::uint32_t*>(frame_->data[1]);
        for (std::size_t entry = 0; entry < picture.colours.size(); ++entry) {
            // FFmpeg's palette has alpha in the top byte; the coder's colours leave that byte
            // zero.
            picture.colours[entry] = palette[entry] & 0xFFFFFFU;
        }
        return picture;
    }

private:
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
};

// Pictures whose sizes are no multiple of the block size, so that the last
// column and row of blocks are partial, through a change in every kind of
// place, a palette change, an unchanged picture and key frames between.
TEST(Zmbv, EveryFrameDecodesToThePictureAndPaletteCoded) {
    struct Size {
        int width, height, block_size, strategy;
    };
    // 37 x 21 in blocks of 16 gives 3 x 2 blocks, the last column and row 5 pixels wide and high.
    // 320 x 200 has a last row of blocks 8 high. 40 x 24 divides evenly in blocks of 8, but its 5
    // x 3 blocks take 30 vector bytes, padded to 32.
    for (const Size size : {Size{37, 21, 16, Z_DEFAULT_STRATEGY}, Size{320, 200, 16, Z_DEFAULT_STRATEGY},
                            Size{40, 24, 8, Z_DEFAULT_STRATEGY}, Size{320, 200, 16, Z_RLE}}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << " in blocks of " << size.block_size
                                        << ", zlib strategy " << size.strategy);
        const auto count = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
        Encoder encoder(size.width, size.height, size.block_size, 4, size.strategy);
        Decoder decoder(size.width, size.height);
        Picture picture;
        picture.entries.assign(count, 7);
        for (std::size_t entry = 0; entry < picture.colours.size(); ++entry) {
            // The mask matters for entry 255 alone, whose product 0x10100FD needs a 25th bit and
            // becomes 0x0100FD.
            picture.colours[entry] = static_cast<std::uint32_t>(entry * 0x010203U) & 0xFFFFFFU;
        }
        std::vector<std::uint8_t> packet;
        // Keys fall on frames 0, 4 and 8 and the changes repeat every five, so they meet
        // differently: every pixel is rewritten on key frame 4 and again on frame 9, coded as
        // differences; the palette changes on frame 3 and on key frame 8. Frame 5 changes nothing,
        // so all its vectors are zero.
        for (int frame = 0; frame < 11; ++frame) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            switch (frame % 5) {
            case 1:  // one pixel of the last, partial block
                picture.entries[count - 1] ^= 0x5A;
                break;
            case 2:  // a band across block boundaries, and the first pixel
                for (int x = 3; x < size.width; ++x) {
                    // Row 9 lies in the first row of blocks of 16 but the second of blocks of 8.
                    picture.entries[static_cast<std::size_t>(9 * size.width + x)] = 200;
                }
                picture.entries[0] = static_cast<std::uint8_t>(frame);
                break;
            case 3:  // only the palette
                picture.colours[200] = 0xFEDCBAU;
                // On frame 8 entry 200 already has its new colour, so this line is what changes
                // the palette then.
                picture.colours[static_cast<std::size_t>(frame)] ^= 0x808080U;
                break;
            case 4:  // every pixel
                for (std::size_t i = 0; i < count; ++i) picture.entries[i] = static_cast<std::uint8_t>(i * 31 + frame);
                break;
            default:  // nothing
                break;
            }
            bool key = false;
            ASSERT_EQ(encoder.encode(picture.entries.data(), picture.colours, packet, key), "");
            EXPECT_EQ(key, frame % 4 == 0);
            const Picture decoded = decoder.decode(packet, key);
            EXPECT_EQ(decoded.entries, picture.entries);
            EXPECT_EQ(decoded.colours, picture.colours);
        }
    }
}

// The bytes depend on the pictures only: a second encoder writes the same.
TEST(Zmbv, TheSamePicturesGiveTheSameBytes) {
    std::vector<std::vector<std::uint8_t>> runs[2];
    for (auto& packets : runs) {
        Encoder encoder(64, 48, 16, 3);
        std::vector<std::uint8_t> entries(64 * 48);
        std::array<std::uint32_t, 256> colours{};
        for (int frame = 0; frame < 5; ++frame) {
            // A new place and a value other than zero each time, so every frame differs from the
            // last; frame 3 is a key frame and restarts the stream.
            entries[static_cast<std::size_t>(frame * 500)] = static_cast<std::uint8_t>(frame + 1);
            colours[static_cast<std::size_t>(frame)] = 0x102030U;
            std::vector<std::uint8_t> packet;
            bool key = false;
            ASSERT_EQ(encoder.encode(entries.data(), colours, packet, key), "");
            packets.push_back(packet);
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// A two-entry picture coded from its bits is the one coded from its
// entries, byte for byte, through changes at the blocks' edges.
TEST(Zmbv, BitsCodeAsTheirEntriesDo) {
    constexpr int width = 48, height = 40;
    for (const int block_size : {16, 8}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << block_size);
        // Two encoders, since a stream may go through only one of code and code_bits.
        Encoder from_entries(width, height, block_size, 3, Z_RLE), from_bits(width, height, block_size, 3, Z_RLE);
        std::vector<std::uint8_t> bits(width * height / 8), entries(width * height);
        std::array<std::uint32_t, 256> colours{};
        colours[15] = 0xFFFFFFU;
        Decoder decoder(width, height);
        for (int frame = 0; frame < 7; ++frame) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            // Frame 0 flips the outer two pixels of byte 0, later frames one pixel each. Frame 1
            // flips 0x40 in byte 37: with 6 bytes a row, that is row 6, pixel 9.
            bits[static_cast<std::size_t>(frame * 37 % bits.size())] ^= static_cast<std::uint8_t>(0x81 >> frame);
            // The last byte is in the bottom right block, which is only 8 rows high when blocks
            // are 16.
            if (frame == 4) bits.back() = 0xFF;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                // Both forms must show the same picture: code_bits takes a key frame's pixels from
                // the entries and later changes from the bits.
                entries[i] = (bits[i / 8] >> (7 - i % 8) & 1) != 0 ? 15 : 0;
            }
            std::vector<std::uint8_t> entries_packet, bits_packet;
            bool entries_key = false, bits_key = false;
            ASSERT_EQ(from_entries.encode(entries.data(), colours, entries_packet, entries_key), "");
            ASSERT_EQ(from_bits.encode_bits(entries.data(), bits.data(), 15, colours, bits_packet, bits_key), "");
            EXPECT_EQ(bits_packet, entries_packet);
            EXPECT_EQ(bits_key, entries_key);
            EXPECT_EQ(decoder.decode(bits_packet, bits_key).entries, entries);
        }
    }
}

// The compressor writes the stream zlib's own wrapper would, whatever the
// level and strategy: its hand-written opening included.
TEST(Zmbv, TheStreamIsTheOneZlibWrites) {
    std::vector<std::uint8_t> entries(64 * 48);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<std::uint8_t>(i % 7 == 0 ? i : 0);
    const std::array<std::uint32_t, 256> colours{};
    for (const int strategy : {Z_DEFAULT_STRATEGY, Z_RLE, Z_HUFFMAN_ONLY}) {
        // With the default strategy the levels reach all four level classes of the opening bytes:
        // level 1 gives 0x7801, level 6 gives 0x789C. The other two strategies stay in the lowest
        // class.
        for (int level = 0; level <= 9; ++level) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", strategy " << strategy);
            // Key frames at 0 and 2, so the opening bytes are checked at a restart too, and frame
            // 1 must come without them.
            ZmbvFrameCoder coder(64, 48, 16, 2);
            ZmbvCompressor compressor(level, strategy);
            z_stream wrapped{};
            // 15 window bits, where the compressor passes -15, make zlib write its own two opening
            // bytes; the other settings have to match for the bytes to agree.
            ASSERT_EQ(deflateInit2(&wrapped, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
            for (int frame = 0; frame < 3; ++frame) {
                entries[static_cast<std::size_t>(frame * 100)] ^= 0x33;
                ZmbvFrame coded;
                coder.code(entries.data(), colours, coded);
                std::vector<std::uint8_t> packet;
                ASSERT_EQ(compressor.compress(coded, packet), "");

                if (coded.key) deflateReset(&wrapped);
                // The frame's header goes out uncompressed, ahead of zlib's output.
                std::vector<std::uint8_t> expected(coded.header);
                std::vector<std::uint8_t> output(deflateBound(&wrapped, coded.coded.size()) + 64);
                wrapped.next_in = coded.coded.data();
                wrapped.avail_in = static_cast<uInt>(coded.coded.size());
                wrapped.next_out = output.data();
                wrapped.avail_out = static_cast<uInt>(output.size());
                ASSERT_EQ(deflate(&wrapped, Z_SYNC_FLUSH), Z_OK);
                // Room left over shows that the flush finished in this one call.
                ASSERT_GT(wrapped.avail_out, 0U);
                expected.insert(expected.end(), output.data(), wrapped.next_out);
                EXPECT_EQ(packet, expected) << "frame " << frame;
            }
            // The stream is never finished, so zlib's closing checksum does not appear in the
            // expected bytes.
            deflateEnd(&wrapped);
        }
    }
}

}  // namespace
}  // namespace screen
