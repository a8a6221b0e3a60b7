// Lossless ZMBV frames of palette pictures, the packets of a .mkv
// recording, in two steps that may run on two threads: the frame coder
// compares a picture with the one before in square blocks (a block that
// changed carries its pixels XORed with the old ones, an unchanged one
// nothing) and the compressor puts every frame, in order, through one zlib
// stream that a key frame restarts. The coder does not search for motion.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace screen {

// A frame between the two steps.
struct ZmbvFrame {
    bool key = false;
    // The packet's first bytes, sent as they are.
    std::vector<std::uint8_t> header;
    // What the compressor compresses.
    std::vector<std::uint8_t> coded;
    // The refresh it shows.
    std::int64_t refresh = 0;
};

class ZmbvFrameCoder {
public:
    // For pictures of width x height palette entries; a key frame every
    // key_interval frames, starting with the first.
    ZmbvFrameCoder(int width, int height, int block_size, int key_interval);

    // Codes the next picture (width x height entries, row by row) with its
    // colours (0x00RRGGBB a palette entry) into frame, reusing its storage.
    void code(const std::uint8_t* entries, const std::array<std::uint32_t, 256>& colours, ZmbvFrame& frame);
    // The same for a picture of two entries, 0 and set_entry, given as well
    // as bits, eight pixels a byte with the leftmost in the top bit (width a
    // multiple of 8 and of the block size): the bits show what changed at an
    // eighth of the cost. A stream is coded through one of the two only.
    void code_bits(const std::uint8_t* entries, const std::uint8_t* bits, std::uint8_t set_entry,
                   const std::array<std::uint32_t, 256>& colours, ZmbvFrame& frame);

private:
    // Starts the frame: the header, and a key frame's palette and pixels or
    // another frame's palette change; true for a key frame.
    bool begin_frame(const std::uint8_t* entries, const std::array<std::uint32_t, 256>& colours, ZmbvFrame& frame);
    // Appends the XOR of every changed block to the coded data and makes
    // the previous picture the new one.
    void code_changes(const std::uint8_t* entries, std::vector<std::uint8_t>& coded);
    void code_bit_changes(const std::uint8_t* bits, std::uint8_t set_entry, std::vector<std::uint8_t>& coded);
    // The bytes of a frame's motion vectors, two a block, padded to four.
    std::size_t vector_bytes() const;
    // Marks in changed_blocks_ the blocks of a row of blocks (rows rows of
    // row_bytes, block_bytes a block) that differ; false when none does.
    bool find_changed_blocks(const std::uint8_t* now, const std::uint8_t* before, std::size_t row_bytes,
                             std::size_t block_bytes, int rows);

    int width_, height_, block_size_, blocks_across_, blocks_down_;
    int key_interval_, frames_since_key_ = 0;
    bool started_ = false;
    std::vector<std::uint8_t> previous_;
    std::vector<std::uint8_t> previous_bits_;
    // Which blocks of the row of blocks being coded changed.
    std::vector<bool> changed_blocks_;
    std::array<std::uint8_t, 768> palette_{};
};

class ZmbvCompressor {
public:
    // zlib's compression level (0 to 9) and strategy (Z_DEFAULT_STRATEGY,
    // Z_RLE, ...): any of them decodes alike.
    ZmbvCompressor(int compression_level, int strategy);
    ~ZmbvCompressor();
    ZmbvCompressor(const ZmbvCompressor&) = delete;
    ZmbvCompressor& operator=(const ZmbvCompressor&) = delete;

    // The frame's packet, its header and then its coded bytes compressed:
    // "" on success, else why it failed. Frames come in the coder's order.
    std::string compress(const ZmbvFrame& frame, std::vector<std::uint8_t>& packet);

private:
    z_stream stream_{};
    bool stream_ready_ = false;
    // The two bytes that open the stream at every key frame.
    std::array<std::uint8_t, 2> stream_header_{};
    std::vector<std::uint8_t> output_;
};

}  // namespace screen
