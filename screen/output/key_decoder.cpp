// Byte rules: an escape sequence is ESC followed by "[" (CSI) or "O" (SS3),
// parameters "0"-"?" separated by ";", intermediates " "-"/" and one final
// byte "@"-"~". The modifier parameter is 1 + Shift (1) + Alt (2) + Ctrl (4).
// ESC followed by any other byte, ESC included, is that key with Alt, the
// form of terminals that send Meta as Esc; ESC before a whole sequence adds
// Alt to it. Sequences this decoder does not know, and malformed ones, are
// dropped whole, so that their bytes never turn into characters the user did
// not type. The bytes name a key, its modifiers and its character; the pair
// is the shared key table's.
#include "screen/output/key_decoder.h"

#include "screen/output/code_page_437.h"
#include "screen/output/pc_key_table.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace screen {
namespace {

constexpr char escape = 0x1B;
// Longer parameter lists are malformed; this bounds what is held back.
constexpr std::size_t max_sequence_bytes = KeyDecoder::max_held_bytes - 1;

// Where the US layout has each printable ASCII character: the key, and
// whether Shift is held for it.
struct KeyOfCharacter {
    KeyUsage key = KeyUsage::unknown;
    bool shift = false;
};

constexpr std::array<KeyOfCharacter, 128> us_layout = [] {
    std::array<KeyOfCharacter, 128> keys{};
    const auto place = [&](std::string_view plain, std::string_view shifted, std::initializer_list<KeyUsage> row) {
        std::size_t i = 0;
        for (const KeyUsage key : row) {
            keys[static_cast<unsigned char>(plain[i])] = {key, false};
            keys[static_cast<unsigned char>(shifted[i])] = {key, true};
            ++i;
        }
    };
    using enum KeyUsage;
    place("1234567890-=", "!@#$%^&*()_+",
          {digit_1, digit_2, digit_3, digit_4, digit_5, digit_6, digit_7, digit_8, digit_9, digit_0, minus, equals});
    place("qwertyuiop[]", "QWERTYUIOP{}", {q, w, e, r, t, y, u, i, o, p, left_bracket, right_bracket});
    place("asdfghjkl;'`", "ASDFGHJKL:\"~", {a, s, d, f, g, h, j, k, l, semicolon, apostrophe, grave});
    place("\\zxcvbnm,./", "|ZXCVBNM<>?", {backslash, z, x, c, v, b, n, m, comma, period, slash});
    keys[' '] = {space, false};
    return keys;
}();

constexpr KeyModifiers ctrl_held{.ctrl = true};

// Control characters: their own keys, or Ctrl with the key that has the
// same low five bits.
TypedKey control_key(std::uint8_t byte) {
    switch (byte) {
        case 0: return {KeyUsage::digit_2, ctrl_held};
        case 8:
        case 0x7F: return {KeyUsage::backspace};
        case 9: return {KeyUsage::tab};
        case 13: return {KeyUsage::enter};
        case 27: return {KeyUsage::escape};
        case 28: return {KeyUsage::backslash, ctrl_held};
        case 29: return {KeyUsage::right_bracket, ctrl_held};
        case 30: return {KeyUsage::digit_6, ctrl_held};
        case 31: return {KeyUsage::minus, ctrl_held};
        default: {
            const char32_t letter = U'a' + byte - 1;
            return {static_cast<KeyUsage>(static_cast<int>(KeyUsage::a) + byte - 1), ctrl_held, letter};
        }
    }
}

// The key of an ASCII byte.
TypedKey ascii_key(std::uint8_t byte) {
    if (byte < 0x20 || byte == 0x7F) return control_key(byte);
    const KeyOfCharacter& place = us_layout[byte];
    return {place.key, {.shift = place.shift}, byte};
}

TypedKey with_alt(TypedKey key) {
    key.modifiers.alt = true;
    return key;
}

struct Sequence {
    char introducer;  // '[' or 'O'
    int params[2] = {0, 0};
    int param_count = 0;
    bool other_bytes = false;  // private markers, intermediates, more parameters
    char final_byte = 0;
};

// The key of "ESC [ number ~", and whether it has Shift of its own: the
// Linux console sends Shift+F3 to Shift+F10 as 25 to 34, which other
// terminals send for F13 to F20.
struct TildeKey {
    KeyUsage key;
    bool shift = false;
};

std::optional<TildeKey> tilde_key(int number) {
    using enum KeyUsage;
    switch (number) {
        case 1:
        case 7: return TildeKey{home};
        case 2: return TildeKey{insert};
        case 3: return TildeKey{delete_forward};
        case 4:
        case 8: return TildeKey{end};
        case 5: return TildeKey{page_up};
        case 6: return TildeKey{page_down};
        case 11: return TildeKey{f1};
        case 12: return TildeKey{f2};
        case 13: return TildeKey{f3};
        case 14: return TildeKey{f4};
        case 15: return TildeKey{f5};
        case 17: return TildeKey{f6};
        case 18: return TildeKey{f7};
        case 19: return TildeKey{f8};
        case 20: return TildeKey{f9};
        case 21: return TildeKey{f10};
        case 23: return TildeKey{f11};
        case 24: return TildeKey{f12};
        case 25: return TildeKey{f3, true};
        case 26: return TildeKey{f4, true};
        case 28: return TildeKey{f5, true};
        case 29: return TildeKey{f6, true};
        case 31: return TildeKey{f7, true};
        case 32: return TildeKey{f8, true};
        case 33: return TildeKey{f9, true};
        case 34: return TildeKey{f10, true};
        default: return std::nullopt;
    }
}

// The key of a final letter: cursor keys, Home and End, F1 to F4.
std::optional<KeyUsage> letter_key(char final_byte) {
    using enum KeyUsage;
    switch (final_byte) {
        case 'A': case 'a': return up;
        case 'B': case 'b': return down;
        case 'C': case 'c': return right;
        case 'D': case 'd': return left;
        case 'H': return home;
        case 'F': return end;
        case 'P': return f1;
        case 'Q': return f2;
        case 'R': return f3;
        case 'S': return f4;
        default: return std::nullopt;
    }
}

KeyModifiers modifiers_of_parameter(int parameter) {
    const int bits = parameter > 0 ? parameter - 1 : 0;
    return {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 2) != 0};
}

std::optional<TypedKey> sequence_key(const Sequence& s) {
    if (s.other_bytes) return std::nullopt;
    KeyModifiers modifiers = modifiers_of_parameter(s.param_count >= 2 ? s.params[1] : 0);
    if (s.introducer == '[' && s.final_byte == 'Z') {
        modifiers.shift = true;
        return TypedKey{KeyUsage::tab, modifiers};
    }
    if (s.introducer == '[' && (s.final_byte == '~' || s.final_byte == '^' || s.final_byte == '$' ||
                                s.final_byte == '@')) {
        const std::optional<TildeKey> key = tilde_key(s.params[0]);
        if (!key) return std::nullopt;
        // The rxvt forms carry the modifier in the final byte.
        modifiers.ctrl |= s.final_byte == '^' || s.final_byte == '@';
        modifiers.shift |= key->shift || s.final_byte == '$' || s.final_byte == '@';
        return TypedKey{key->key, modifiers};
    }
    const std::optional<KeyUsage> key = letter_key(s.final_byte);
    if (!key) return std::nullopt;
    if (s.final_byte >= 'a' && s.final_byte <= 'd') {
        // rxvt: "ESC [ a" is Shift+Up, "ESC O a" Ctrl+Up.
        return TypedKey{*key, {.shift = s.introducer == '[', .ctrl = s.introducer == 'O'}};
    }
    return TypedKey{*key, modifiers};
}

struct Step {
    std::size_t consumed;  // 0: more bytes are needed
    std::optional<TypedKey> key;
    bool sequence_goes_on = false;  // the bytes consumed are the start of a sequence too long to hold
};

// The UTF-8 character at the start of text: a typed character without a
// key of its own.
Step character_step(std::string_view text) {
    const Utf8Step step = decode_utf8_step(text);
    if (!step.code_point) return {step.consumed, std::nullopt};
    return {step.consumed, TypedKey{KeyUsage::unknown, {}, *step.code_point}};
}

// The CSI or SS3 sequence at the start of text, which begins "ESC [" or "ESC O".
Step sequence_step(std::string_view text) {
    Sequence sequence{text[1]};
    std::size_t i = 2;
    if (sequence.introducer == '[' && i < text.size() && text[i] == '[') {
        // The Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
        if (i + 1 >= text.size()) return {0, std::nullopt};
        const char letter = text[i + 1];
        if (letter >= 'A' && letter <= 'E') {
            return {i + 2, TypedKey{static_cast<KeyUsage>(static_cast<int>(KeyUsage::f1) + letter - 'A')}};
        }
        return {i + 2, std::nullopt};
    }
    bool in_intermediates = false;
    for (; i < text.size(); ++i) {
        if (i >= max_sequence_bytes) return {i, std::nullopt, true};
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

bool is_introducer(char byte) { return byte == '[' || byte == 'O'; }

// What follows an Esc: a sequence, Alt with a sequence, or Alt with a key.
Step escape_step(std::string_view text) {
    if (text.size() < 2) return {0, std::nullopt};
    const auto second = static_cast<std::uint8_t>(text[1]);
    if (is_introducer(text[1])) return sequence_step(text);
    if (second == escape) {
        if (text.size() < 3) return {0, std::nullopt};
        if (is_introducer(text[2])) {
            const Step inner = sequence_step(text.substr(1));
            if (inner.consumed == 0) return inner;
            return {inner.consumed + 1, inner.key ? std::optional(with_alt(*inner.key)) : std::nullopt,
                    inner.sequence_goes_on};
        }
        return {2, with_alt(ascii_key(escape))};
    }
    // An Esc before text that is not ASCII stands alone.
    if (second >= 0x80) return {1, ascii_key(escape)};
    return {2, with_alt(ascii_key(second))};
}

// The key at the start of text, or how many bytes to skip.
Step decode_step(std::string_view text) {
    const auto first = static_cast<std::uint8_t>(text[0]);
    if (first >= 0x80) return character_step(text);
    if (first != escape) return {1, ascii_key(first)};
    return escape_step(text);
}

// What a step that needed more bytes yields when none came in time.
Step flush_step(std::string_view text) {
    if (static_cast<std::uint8_t>(text[0]) != escape) return {1, std::nullopt};  // a cut UTF-8 character
    if (text.size() == 1) return {1, ascii_key(escape)};
    // Alt+[, Alt+O or Alt+Esc.
    if (text.size() == 2) return {2, with_alt(ascii_key(static_cast<std::uint8_t>(text[1])))};
    return {text.size(), std::nullopt};
}

// How many bytes at the start of text still belong to a sequence whose
// start was dropped: parameters and intermediates, then its final byte.
// Sets ended once the sequence is over.
std::size_t rest_of_sequence(std::string_view text, bool& ended) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte >= 0x20 && byte <= 0x3F) continue;
        ended = true;
        return byte >= 0x40 && byte <= 0x7E ? i + 1 : i;
    }
    return text.size();
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ns, std::vector<KeyPress>& keys) {
    if (bytes.empty()) return;
    // Bytes after a pause are keys of their own.
    if (now_ns - fed_ns_ >= escape_timeout_ns) dropping_sequence_ = false;
    fed_ns_ = now_ns;
    if (held_.empty()) held_since_ns_ = now_ns;
    held_.append(bytes);
    decode(false, keys);
    if (!held_.empty()) held_since_ns_ = now_ns;
}

void KeyDecoder::expire(std::int64_t now_ns, std::vector<KeyPress>& keys) {
    if (now_ns - fed_ns_ >= escape_timeout_ns) dropping_sequence_ = false;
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
        if (dropping_sequence_) {
            bool ended = false;
            start += rest_of_sequence(rest, ended);
            dropping_sequence_ = !ended;
            continue;
        }
        Step step = decode_step(rest);
        if (step.consumed == 0) {
            if (!flush) break;
            step = flush_step(rest);
        }
        if (step.key) {
            if (const std::optional<KeyPress> key = pc_key_press(*step.key)) keys.push_back(*key);
        }
        start += step.consumed;
        dropping_sequence_ = step.sequence_goes_on;
    }
    held_.erase(0, start);
}

}  // namespace screen
