// Lossless ZMBV frames of palette pictures, the packets of a .mkv
// recording. A frame is coded against the one before in square blocks:
// a block that changed carries its pixels XORed with the old ones, an
// unchanged one nothing, all through one zlib stream that a key frame
// restarts. The encoder does not search for motion.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace screen {

class ZmbvEncoder {
public:
    // For pictures of width x height palette entries; a key frame every
    // key_interval frames, starting with the first; zlib's compression
    // level (0 to 9).
    ZmbvEncoder(int width, int height, int block_size, int key_interval, int compression_level);
    ~ZmbvEncoder();
    ZmbvEncoder(const ZmbvEncoder&) = delete;
    ZmbvEncoder& operator=(const ZmbvEncoder&) = delete;

    // Codes the next picture (width x height entries, row by row) with its
    // colours (0x00RRGGBB a palette entry) into packet: "" on success, else
    // why it failed. key says whether it is a key frame.
    std::string encode(const std::uint8_t* entries, const std::array<std::uint32_t, 256>& colours,
                       std::vector<std::uint8_t>& packet, bool& key);
    // The same for a picture of two entries, 0 and set_entry, given as well
    // as bits, eight pixels a byte with the leftmost in the top bit (width a
    // multiple of 8 and of the block size): the bits show what changed at an
    // eighth of the cost. A stream is coded through one of the two only.
    std::string encode_bits(const std::uint8_t* entries, const std::uint8_t* bits, std::uint8_t set_entry,
                            const std::array<std::uint32_t, 256>& colours, std::vector<std::uint8_t>& packet,
                            bool& key);

private:
    // Starts the frame's packet and coded data: the header, and a key
    // frame's palette and pixels or another frame's palette change; true
    // for a key frame.
    bool begin_frame(const std::uint8_t* entries, const std::array<std::uint32_t, 256>& colours,
                     std::vector<std::uint8_t>& packet);
    // Appends the XOR of every changed block to the coded data and makes
    // the previous picture the new one.
    void code_changes(const std::uint8_t* entries);
    void code_bit_changes(const std::uint8_t* bits, std::uint8_t set_entry);
    std::string compress(std::vector<std::uint8_t>& packet);

    int width_, height_, block_size_, blocks_across_, blocks_down_;
    int key_interval_, frames_since_key_ = 0;
    bool started_ = false;
    z_stream stream_{};
    bool stream_ready_ = false;
    std::vector<std::uint8_t> previous_;
    std::vector<std::uint8_t> previous_bits_;
    // Which blocks of the row of blocks being coded changed.
    std::vector<bool> changed_blocks_;
    std::array<std::uint8_t, 768> palette_{};
    // What is compressed for the frame being coded.
    std::vector<std::uint8_t> coded_;
};

}  // namespace screen
