// Turns the bytes a terminal sends for key presses into PC key pairs: UTF-8
// text as code page 437 characters, control characters, and the escape
// sequences of the cursor, editing and function keys with their modifiers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vga_demos/keyboard.h"

namespace screen {

class KeyDecoder {
public:
    // A lone Esc is told from the start of a sequence by the absence of
    // further bytes for this long.
    static constexpr std::int64_t escape_timeout_ns = 50'000'000;
    // The most bytes ever held back: the longest sequence that can still be
    // completed, after the Esc of an Alt.
    static constexpr std::size_t max_held_bytes = 25;

    // Decodes the bytes that arrived at now_ns, after any held back before,
    // and appends the key presses they complete.
    void feed(std::string_view bytes, std::int64_t now_ns, std::vector<KeyPress>& keys);
    // Decodes what is held back once its timeout has passed.
    void expire(std::int64_t now_ns, std::vector<KeyPress>& keys);
    // When the bytes held back time out; none when nothing is held back.
    std::optional<std::int64_t> deadline_ns() const;
    std::size_t held_bytes() const { return held_.size(); }

private:
    void decode(bool flush, std::vector<KeyPress>& keys);

    std::string held_;
    std::int64_t held_since_ns_ = 0;
    // The bytes that arrive next are the rest of a sequence too long to
    // hold back, and are dropped with it.
    bool dropping_sequence_ = false;
    std::int64_t fed_ns_ = 0;
};

}  // namespace screen
