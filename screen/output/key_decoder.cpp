// Byte rules: an escape sequence is ESC followed by "[" (CSI) or "O" (SS3),
// parameters "0"-"?" separated by ";", intermediates " "-"/" and one final
// byte "@"-"~". The modifier parameter is 1 + Shift (1) + Alt (2) + Ctrl (4).
// ESC followed by any other byte is that key with Alt. Sequences this
// decoder does not know, and malformed ones, are dropped whole, so that their
// bytes never turn into characters the user did not type.
#include "screen/output/key_decoder.h"

#include "screen/output/code_page_437.h"

#include <array>

namespace screen {
namespace {

constexpr char escape = 0x1B;
// Longer parameter lists are malformed; this bounds what is held back.
constexpr std::size_t max_sequence_bytes = 24;

constexpr KeyPress esc_key{27, 0x01};

// The scan codes of the PC keyboard's main block for printable ASCII, as the
// US layout places them; 0 for none.
constexpr std::array<std::uint8_t, 128> ascii_scan_codes = [] {
    std::array<std::uint8_t, 128> codes{};
    const auto place = [&](const char* characters, std::uint8_t first_scan_code) {
        for (std::uint8_t scan = first_scan_code; *characters != '\0'; ++characters, ++scan) {
            if (*characters != ' ' || scan == 0x39) codes[static_cast<unsigned char>(*characters)] = scan;
        }
    };
    place("1234567890-=", 0x02);
    place("!@#$%^&*()_+", 0x02);
    place("qwertyuiop[]", 0x10);
    place("QWERTYUIOP{}", 0x10);
    place("asdfghjkl;'`", 0x1E);
    place("ASDFGHJKL:\"~", 0x1E);
    place("\\zxcvbnm,./", 0x2B);
    place("|ZXCVBNM<>?", 0x2B);
    codes[' '] = 0x39;
    return codes;
}();

// Control characters: Ctrl with the key that has the same low five bits.
KeyPress control_key(std::uint8_t byte) {
    switch (byte) {
        case 0: return {0, 0x03};  // Ctrl+2
        case 8:
        case 0x7F: return {8, 0x0E};  // Backspace
        case 9: return {9, 0x0F};
        case 10: return {10, 0x24};  // Ctrl+J
        case 13: return {13, 0x1C};
        case 27: return esc_key;
        case 28: return {28, 0x2B};
        case 29: return {29, 0x1B};
        case 30: return {30, 0x07};
        case 31: return {31, 0x0C};
        default: return {byte, ascii_scan_codes['a' + byte - 1]};
    }
}

KeyPress ascii_key(std::uint8_t byte) {
    if (byte < 0x20 || byte == 0x7F) return control_key(byte);
    return {byte, ascii_scan_codes[byte]};
}

// ESC then a byte: the key with Alt, which has no character code.
std::optional<KeyPress> alt_key(std::uint8_t byte) {
    if (byte >= '1' && byte <= '9') return KeyPress{0, static_cast<std::uint8_t>(0x78 + byte - '1')};
    switch (byte) {
        case '0': return KeyPress{0, 0x81};
        case '-': return KeyPress{0, 0x82};
        case '=': return KeyPress{0, 0x83};
        case 8:
        case 0x7F: return KeyPress{0, 0x0E};
        case 9: return KeyPress{0, 0xA5};
        case 13: return KeyPress{0, 0x1C};
        case ' ': return KeyPress{' ', 0x39};
        default: break;
    }
    if (byte < 0x80 && ascii_scan_codes[byte] != 0) return KeyPress{0, ascii_scan_codes[byte]};
    return std::nullopt;
}

// The scan codes of an extended key: plain, with Shift, with Ctrl, with Alt.
struct ExtendedKey {
    std::uint8_t plain, shift, ctrl, alt;
};

constexpr ExtendedKey home_key{0x47, 0x47, 0x77, 0x97};
constexpr ExtendedKey up_key{0x48, 0x48, 0x8D, 0x98};
constexpr ExtendedKey page_up_key{0x49, 0x49, 0x84, 0x99};
constexpr ExtendedKey left_key{0x4B, 0x4B, 0x73, 0x9B};
constexpr ExtendedKey right_key{0x4D, 0x4D, 0x74, 0x9D};
constexpr ExtendedKey end_key{0x4F, 0x4F, 0x75, 0x9F};
constexpr ExtendedKey down_key{0x50, 0x50, 0x91, 0xA0};
constexpr ExtendedKey page_down_key{0x51, 0x51, 0x76, 0xA1};
constexpr ExtendedKey insert_key{0x52, 0x52, 0x92, 0xA2};
constexpr ExtendedKey delete_key{0x53, 0x53, 0x93, 0xA3};

// F1 to F12.
constexpr ExtendedKey function_key(int number) {
    if (number <= 10) {
        const auto n = static_cast<std::uint8_t>(number - 1);
        return {static_cast<std::uint8_t>(0x3B + n), static_cast<std::uint8_t>(0x54 + n),
                static_cast<std::uint8_t>(0x5E + n), static_cast<std::uint8_t>(0x68 + n)};
    }
    const auto n = static_cast<std::uint8_t>(number - 11);
    return {static_cast<std::uint8_t>(0x85 + n), static_cast<std::uint8_t>(0x87 + n),
            static_cast<std::uint8_t>(0x89 + n), static_cast<std::uint8_t>(0x8B + n)};
}

constexpr int shift_bit = 1, alt_bit = 2, ctrl_bit = 4;

KeyPress with_modifiers(const ExtendedKey& key, int modifiers) {
    if (modifiers & ctrl_bit) return {0, key.ctrl};
    if (modifiers & alt_bit) return {0, key.alt};
    if (modifiers & shift_bit) return {0, key.shift};
    return {0, key.plain};
}

// The key of "ESC [ number ~".
std::optional<ExtendedKey> tilde_key(int number) {
    switch (number) {
        case 1:
        case 7: return home_key;
        case 2: return insert_key;
        case 3: return delete_key;
        case 4:
        case 8: return end_key;
        case 5: return page_up_key;
        case 6: return page_down_key;
        case 11: case 12: case 13: case 14: case 15: return function_key(number - 10);
        case 17: case 18: case 19: case 20: case 21: return function_key(number - 11);
        case 23: case 24: return function_key(number - 12);
        default: return std::nullopt;
    }
}

// The key of a final letter: cursor keys, Home and End, F1 to F4.
std::optional<ExtendedKey> letter_key(char final_byte) {
    switch (final_byte) {
        case 'A': case 'a': return up_key;
        case 'B': case 'b': return down_key;
        case 'C': case 'c': return right_key;
        case 'D': case 'd': return left_key;
        case 'H': return home_key;
        case 'F': return end_key;
        case 'P': case 'Q': case 'R': case 'S': return function_key(final_byte - 'P' + 1);
        default: return std::nullopt;
    }
}

struct Sequence {
    char introducer;  // '[' or 'O'
    int params[2] = {0, 0};
    int param_count = 0;
    bool other_bytes = false;  // private markers, intermediates, more parameters
    char final_byte = 0;
};

std::optional<KeyPress> sequence_key(const Sequence& s) {
    if (s.other_bytes) return std::nullopt;
    const int modifiers = s.param_count >= 2 && s.params[1] > 0 ? s.params[1] - 1 : 0;
    if (s.introducer == '[' && s.final_byte == 'Z') return KeyPress{0, 0x0F};  // Shift+Tab
    if (s.introducer == '[' && (s.final_byte == '~' || s.final_byte == '^' || s.final_byte == '$' ||
                                s.final_byte == '@')) {
        const std::optional<ExtendedKey> key = tilde_key(s.params[0]);
        if (!key) return std::nullopt;
        // The rxvt forms carry the modifier in the final byte.
        const int rxvt = s.final_byte == '^' ? ctrl_bit : s.final_byte == '$' ? shift_bit
                       : s.final_byte == '@' ? ctrl_bit | shift_bit : 0;
        return with_modifiers(*key, modifiers | rxvt);
    }
    const std::optional<ExtendedKey> key = letter_key(s.final_byte);
    if (!key) return std::nullopt;
    if (s.final_byte >= 'a' && s.final_byte <= 'd') {
        // rxvt: "ESC [ a" is Shift+Up, "ESC O a" Ctrl+Up.
        return with_modifiers(*key, s.introducer == '[' ? shift_bit : ctrl_bit);
    }
    return with_modifiers(*key, modifiers);
}

// How many bytes a UTF-8 sequence with this lead byte has; 0 for a byte that
// cannot lead one.
int utf8_length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

struct Step {
    std::size_t consumed;  // 0: more bytes are needed
    std::optional<KeyPress> key;
};

// The UTF-8 character at the start of text.
Step decode_utf8(std::string_view text) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    const int length = utf8_length(lead);
    if (length == 0) return {1, std::nullopt};
    char32_t code_point = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= text.size()) return {0, std::nullopt};
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if ((byte & 0xC0) != 0x80) return {static_cast<std::size_t>(i), std::nullopt};
        code_point = code_point << 6 | (byte & 0x3F);
    }
    // An overlong form of an ASCII character is not a character.
    const std::uint8_t character = code_point < 0x80 ? 0 : cp437_from_unicode(code_point);
    if (character == 0) return {static_cast<std::size_t>(length), std::nullopt};
    return {static_cast<std::size_t>(length), KeyPress{character, 0}};
}

// The CSI or SS3 sequence at the start of text, which begins "ESC [" or "ESC O".
Step decode_sequence(std::string_view text) {
    Sequence sequence{text[1]};
    std::size_t i = 2;
    if (sequence.introducer == '[' && i < text.size() && text[i] == '[') {
        // The Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
        if (i + 1 >= text.size()) return {0, std::nullopt};
        const char letter = text[i + 1];
        if (letter >= 'A' && letter <= 'E') return {i + 2, KeyPress{0, function_key(letter - 'A' + 1).plain}};
        return {i + 2, std::nullopt};
    }
    bool in_intermediates = false;
    for (; i < text.size(); ++i) {
        if (i >= max_sequence_bytes) return {i, std::nullopt};
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte >= '0' && byte <= '9' && !in_intermediates) {
            if (sequence.param_count == 0) sequence.param_count = 1;
            if (sequence.param_count <= 2) {
                int& param = sequence.params[sequence.param_count - 1];
                param = std::min(param * 10 + (byte - '0'), 9999);
            }
        } else if (byte == ';' && !in_intermediates) {
            if (sequence.param_count == 0) sequence.param_count = 1;
            if (++sequence.param_count > 2) sequence.other_bytes = true;
        } else if (byte >= 0x3A && byte <= 0x3F && !in_intermediates) {
            sequence.other_bytes = true;
        } else if (byte >= 0x20 && byte <= 0x2F) {
            in_intermediates = true;
            sequence.other_bytes = true;
        } else if (byte >= 0x40 && byte <= 0x7E) {
            sequence.final_byte = static_cast<char>(byte);
            return {i + 1, sequence_key(sequence)};
        } else {
            // Not part of any sequence: the sequence ends before it, unused.
            return {i, std::nullopt};
        }
    }
    return {0, std::nullopt};
}

// The key at the start of text, or how many bytes to skip.
Step decode_step(std::string_view text) {
    const auto first = static_cast<std::uint8_t>(text[0]);
    if (first >= 0x80) return decode_utf8(text);
    if (first != escape) return {1, ascii_key(first)};
    if (text.size() < 2) return {0, std::nullopt};
    const auto second = static_cast<std::uint8_t>(text[1]);
    if (second == '[' || second == 'O') return decode_sequence(text);
    if (second == escape || second >= 0x80) return {1, esc_key};
    if (const std::optional<KeyPress> key = alt_key(second)) return {2, key};
    return {2, ascii_key(second)};
}

// What a step that needed more bytes yields when none came in time.
Step flush_step(std::string_view text) {
    if (static_cast<std::uint8_t>(text[0]) != escape) return {1, std::nullopt};  // a cut UTF-8 character
    if (text.size() == 1) return {1, esc_key};
    if (text.size() == 2) return {2, alt_key(static_cast<std::uint8_t>(text[1]))};  // Alt+[ or Alt+O
    return {text.size(), std::nullopt};
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ns, std::vector<KeyPress>& keys) {
    if (bytes.empty()) return;
    if (held_.empty()) held_since_ns_ = now_ns;
    held_.append(bytes);
    decode(false, keys);
    if (!held_.empty()) held_since_ns_ = now_ns;
}

void KeyDecoder::expire(std::int64_t now_ns, std::vector<KeyPress>& keys) {
    if (held_.empty() || now_ns < held_since_ns_ + escape_timeout_ns) return;
    decode(true, keys);
}

std::optional<std::int64_t> KeyDecoder::deadline_ns() const {
    if (held_.empty()) return std::nullopt;
    return held_since_ns_ + escape_timeout_ns;
}

void KeyDecoder::decode(bool flush, std::vector<KeyPress>& keys) {
    std::size_t start = 0;
    while (start < held_.size()) {
        const std::string_view rest = std::string_view(held_).substr(start);
        Step step = decode_step(rest);
        if (step.consumed == 0) {
            if (!flush) break;
            step = flush_step(rest);
        }
        if (step.key) keys.push_back(*step.key);
        start += step.consumed;
    }
    held_.erase(0, start);
}

}  // namespace screen
