// The stream's layout, frame by frame: one flags byte (1: key frame, 2: the
// palette changed), for a key frame six more (version 0.1, zlib, 8 bits a
// pixel, the block's width and height), then zlib's output for the frame,
// flushed to a byte boundary so that each frame decodes on its own arrival.
// What is compressed: a key frame's palette (768 bytes of red, green, blue)
// and its pixels; another frame's palette XORed with the one before (when
// it changed), two bytes a block (horizontal motion times two plus 1 when
// the block changed, vertical motion times two: always no motion here),
// padded to four bytes, then the changed blocks' pixels XORed with the
// previous picture's, block by block, row by row.
//
// Skipping the motion search keeps the cost at comparing the picture with
// the one before, which a row at a time is a memcmp, and compressing what
// changed; the programs' pictures rarely move by whole pixels, so a search
// would make the file little smaller for many times the time.
#include "screen/capture/zmbv_encoder.h"

#include <algorithm>
#include <cstring>

namespace screen {
namespace {

constexpr std::uint8_t key_frame_flag = 1;
constexpr std::uint8_t palette_change_flag = 2;
constexpr std::uint8_t eight_bits_a_pixel = 4;
constexpr std::uint8_t zlib_compression = 1;

// Whether the bytes differ, eight at a time: a block's row is too short for
// a call to memcmp to pay.
bool differ(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word_a = 0, word_b = 0;
        std::memcpy(&word_a, a + i, 8);
        std::memcpy(&word_b, b + i, 8);
        if (word_a != word_b) return true;
    }
    for (; i < count; ++i) {
        if (a[i] != b[i]) return true;
    }
    return false;
}

}  // namespace

ZmbvFrameCoder::ZmbvFrameCoder(int width, int height, int block_size, int key_interval)
    : width_(width),
      height_(height),
      block_size_(block_size),
      blocks_across_((width + block_size - 1) / block_size),
      blocks_down_((height + block_size - 1) / block_size),
      key_interval_(key_interval),
      previous_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
      changed_blocks_(static_cast<std::size_t>(blocks_across_)) {}

void ZmbvFrameCoder::code(const std::uint8_t* entries, const std::array<std::uint32_t, 256>& colours,
                          ZmbvFrame& frame) {
    if (!begin_frame(entries, colours, frame)) code_changes(entries, frame.coded);
}

void ZmbvFrameCoder::code_bits(const std::uint8_t* entries, const std::uint8_t* bits, std::uint8_t set_entry,
                               const std::array<std::uint32_t, 256>& colours, ZmbvFrame& frame) {
    if (begin_frame(entries, colours, frame)) {
        previous_bits_.assign(bits, bits + previous_.size() / 8);
    } else {
        code_bit_changes(bits, set_entry, frame.coded);
    }
}

bool ZmbvFrameCoder::begin_frame(const std::uint8_t* entries, const std::array<std::uint32_t, 256>& colours,
                                 ZmbvFrame& frame) {
    const bool key = !started_ || frames_since_key_ == key_interval_;
    started_ = true;
    frames_since_key_ = key ? 1 : frames_since_key_ + 1;

    std::array<std::uint8_t, 768> palette{};
    for (std::size_t entry = 0; entry < colours.size(); ++entry) {
        palette[3 * entry] = static_cast<std::uint8_t>(colours[entry] >> 16);
        palette[3 * entry + 1] = static_cast<std::uint8_t>(colours[entry] >> 8);
        palette[3 * entry + 2] = static_cast<std::uint8_t>(colours[entry]);
    }
    frame.key = key;
    std::vector<std::uint8_t>& coded = frame.coded;
    coded.clear();
    if (key) {
        const std::array<std::uint8_t, 7> header{key_frame_flag,     0, 1, zlib_compression, eight_bits_a_pixel,
                                                 static_cast<std::uint8_t>(block_size_),
                                                 static_cast<std::uint8_t>(block_size_)};
        frame.header.assign(header.begin(), header.end());
        coded.insert(coded.end(), palette.begin(), palette.end());
        coded.insert(coded.end(), entries, entries + previous_.size());
        std::copy_n(entries, previous_.size(), previous_.begin());
    } else {
        const bool palette_changed = palette != palette_;
        frame.header.assign(1, palette_changed ? palette_change_flag : 0);
        if (palette_changed) {
            for (std::size_t i = 0; i < palette.size(); ++i) coded.push_back(palette[i] ^ palette_[i]);
        }
        coded.resize(coded.size() + vector_bytes(), 0);
    }
    palette_ = palette;
    return key;
}

std::size_t ZmbvFrameCoder::vector_bytes() const {
    return (static_cast<std::size_t>(blocks_across_) * blocks_down_ * 2 + 3) & ~std::size_t{3};
}

bool ZmbvFrameCoder::find_changed_blocks(const std::uint8_t* now, const std::uint8_t* before, std::size_t row_bytes,
                                         std::size_t block_bytes, int rows) {
    // Most rows of most pictures are as they were: one comparison a row
    // finds them, and only a row that differs is looked at block by block.
    std::vector<bool>& changed = changed_blocks_;
    std::fill(changed.begin(), changed.end(), false);
    bool any = false;
    for (int y = 0; y < rows; ++y, now += row_bytes, before += row_bytes) {
        if (std::memcmp(now, before, row_bytes) == 0) continue;
        any = true;
        for (int block_x = 0; block_x < blocks_across_; ++block_x) {
            if (changed[block_x]) continue;
            const std::size_t left = static_cast<std::size_t>(block_x) * block_bytes;
            changed[block_x] = differ(now + left, before + left, std::min(block_bytes, row_bytes - left));
        }
    }
    return any;
}

void ZmbvFrameCoder::code_changes(const std::uint8_t* entries, std::vector<std::uint8_t>& coded) {
    const std::size_t vectors_at = coded.size() - vector_bytes();
    const auto row_width = static_cast<std::size_t>(width_);
    std::vector<bool>& changed = changed_blocks_;
    for (int block_y = 0; block_y < blocks_down_; ++block_y) {
        const int top = block_y * block_size_;
        const int rows = std::min(block_size_, height_ - top);
        if (!find_changed_blocks(entries + top * row_width, previous_.data() + top * row_width, row_width,
                                 static_cast<std::size_t>(block_size_), rows)) {
            continue;
        }
        for (int block_x = 0; block_x < blocks_across_; ++block_x) {
            if (!changed[block_x]) continue;
            coded[vectors_at + 2 * (static_cast<std::size_t>(block_y) * blocks_across_ + block_x)] = 1;
            const int left = block_x * block_size_;
            const int columns = std::min(block_size_, width_ - left);
            std::size_t at = coded.size();
            coded.resize(at + static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
            std::uint8_t* xored = coded.data();
            for (int y = top; y < top + rows; ++y) {
                const std::uint8_t* now = entries + y * row_width + left;
                const std::uint8_t* before = previous_.data() + y * row_width + left;
                for (int x = 0; x < columns; ++x) xored[at++] = now[x] ^ before[x];
            }
        }
        std::copy_n(entries + top * row_width, rows * row_width, previous_.begin() + top * row_width);
    }
}

void ZmbvFrameCoder::code_bit_changes(const std::uint8_t* bits, std::uint8_t set_entry,
                                      std::vector<std::uint8_t>& coded) {
    const std::size_t vectors_at = coded.size() - vector_bytes();
    // Entries 0 and set_entry XOR as their bits do: the XOR of two pixels
    // is set_entry where the bits differ.
    std::array<std::array<std::uint8_t, 8>, 256> xored_entries{};
    for (int byte = 0; byte < 256; ++byte) {
        for (int bit = 0; bit < 8; ++bit) xored_entries[byte][bit] = (byte >> (7 - bit) & 1) != 0 ? set_entry : 0;
    }
    const auto row_bytes = static_cast<std::size_t>(width_ / 8);
    const auto block_bytes = static_cast<std::size_t>(block_size_ / 8);
    std::vector<bool>& changed = changed_blocks_;
    for (int block_y = 0; block_y < blocks_down_; ++block_y) {
        const int top = block_y * block_size_;
        const int rows = std::min(block_size_, height_ - top);
        if (!find_changed_blocks(bits + top * row_bytes, previous_bits_.data() + top * row_bytes, row_bytes,
                                 block_bytes, rows)) {
            continue;
        }
        for (int block_x = 0; block_x < blocks_across_; ++block_x) {
            if (!changed[block_x]) continue;
            coded[vectors_at + 2 * (static_cast<std::size_t>(block_y) * blocks_across_ + block_x)] = 1;
            std::size_t at = coded.size();
            coded.resize(at + static_cast<std::size_t>(rows) * block_bytes * 8);
            for (int y = top; y < top + rows; ++y) {
                const std::uint8_t* now = bits + y * row_bytes + block_x * block_bytes;
                const std::uint8_t* before = previous_bits_.data() + y * row_bytes + block_x * block_bytes;
                for (std::size_t i = 0; i < block_bytes; ++i, at += 8) {
                    std::memcpy(coded.data() + at, xored_entries[now[i] ^ before[i]].data(), 8);
                }
            }
        }
        std::copy_n(bits + top * row_bytes, rows * row_bytes, previous_bits_.begin() + top * row_bytes);
    }
}

ZmbvCompressor::ZmbvCompressor(int compression_level, int strategy) {
    // A raw stream: the stream never ends, so the checksum of its data that
    // would end it is never written, and computing it as it goes is waste.
    // The two bytes zlib itself would begin with are written by hand.
    stream_ready_ =
        deflateInit2(&stream_, compression_level, Z_DEFLATED, -15, 8, strategy) == Z_OK;
    // Deflate with a window of 32 kB; zlib's level class; a multiple of 31.
    unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8;
    unsigned level_class = 3;
    if (strategy >= Z_HUFFMAN_ONLY || compression_level < 2) {
        level_class = 0;
    } else if (compression_level < 6) {
        level_class = 1;
    } else if (compression_level == 6) {
        level_class = 2;
    }
    header |= level_class << 6;
    header += 31 - header % 31;
    stream_header_ = {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
}

ZmbvCompressor::~ZmbvCompressor() {
    if (stream_ready_) deflateEnd(&stream_);
}

std::string ZmbvCompressor::compress(const ZmbvFrame& frame, std::vector<std::uint8_t>& packet) {
    if (!stream_ready_) return "out of memory";
    if (frame.key) {
        // A fresh stream: the reset of a stream made ready cannot fail.
        deflateReset(&stream_);
    }
    stream_.next_in = const_cast<Bytef*>(frame.coded.data());
    stream_.avail_in = static_cast<uInt>(frame.coded.size());
    // A sync flush ends the output on a byte boundary, within a few bytes
    // more than deflate's own bound. The output goes to a buffer that only
    // grows, so that room for a frame is not cleared for every frame.
    const std::size_t bound = deflateBound(&stream_, static_cast<uLong>(frame.coded.size())) + 16;
    if (output_.size() < bound) output_.resize(bound);
    stream_.next_out = output_.data();
    stream_.avail_out = static_cast<uInt>(output_.size());
    for (;;) {
        const int code = deflate(&stream_, Z_SYNC_FLUSH);
        // Nothing more to flush after an output that ended exactly full.
        if (code == Z_BUF_ERROR && stream_.avail_in == 0) break;
        if (code != Z_OK) return "cannot compress";
        if (stream_.avail_out > 0) break;
        const std::size_t written = output_.size();
        output_.resize(output_.size() * 2);
        stream_.next_out = output_.data() + written;
        stream_.avail_out = static_cast<uInt>(output_.size() - written);
    }
    packet.assign(frame.header.begin(), frame.header.end());
    if (frame.key) packet.insert(packet.end(), stream_header_.begin(), stream_header_.end());
    packet.insert(packet.end(), output_.data(), stream_.next_out);
    return "";
}

}  // namespace screen
