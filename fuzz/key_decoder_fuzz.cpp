// Any bytes a terminal could send, fed to the key decoder whole and in
// pieces that the input itself chooses. Checked on every input: the pieces
// do not change the keys; nothing is held back beyond a sequence's worth or
// past the Esc timeout; every key is a pair the PC keyboard delivers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "screen/output/key_decoder.h"
#include "screen/output/pc_key_table.h"

namespace {

using screen::KeyDecoder;
using screen::KeyPress;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "key decoder: %s\n", what);
    std::abort();
}

void check_held(const KeyDecoder& decoder, std::int64_t fed_at_ns) {
    if (decoder.held_bytes() > KeyDecoder::max_held_bytes) fail("more than a sequence's worth held back");
    const std::optional<std::int64_t> deadline = decoder.deadline_ns();
    if ((decoder.held_bytes() == 0) != !deadline) fail("a deadline without bytes held, or bytes without one");
    if (deadline && *deadline != fed_at_ns + KeyDecoder::escape_timeout_ns) fail("held back past the Esc timeout");
}

// Everything that comes out once the timeout has passed: nothing is left.
void drain(KeyDecoder& decoder, std::int64_t last_fed_ns, std::vector<KeyPress>& keys) {
    const std::size_t keys_before = keys.size(), held_before = decoder.held_bytes();
    decoder.expire(last_fed_ns + KeyDecoder::escape_timeout_ns - 1, keys);
    if (keys.size() != keys_before || decoder.held_bytes() != held_before) fail("expired before its time");
    decoder.expire(last_fed_ns + KeyDecoder::escape_timeout_ns, keys);
    if (decoder.held_bytes() != 0 || decoder.deadline_ns()) fail("bytes still held after the timeout");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    KeyDecoder whole;
    std::vector<KeyPress> whole_keys;
    whole.feed(bytes, 0, whole_keys);
    check_held(whole, 0);
    drain(whole, 0, whole_keys);

    // Pieces of 1 to 8 bytes, their lengths taken from the bytes they start
    // with, each arriving a nanosecond after the last: well inside the timeout.
    KeyDecoder pieces;
    std::vector<KeyPress> piece_keys;
    std::int64_t now_ns = 0;
    for (std::size_t at = 0; at < size; ++now_ns) {
        const std::size_t length = 1 + (data[at] * 7 + at) % 8;
        pieces.feed(bytes.substr(at, length), now_ns, piece_keys);
        check_held(pieces, now_ns);
        at += length;
    }
    drain(pieces, now_ns - 1, piece_keys);
    if (piece_keys != whole_keys) fail("the pieces changed the keys");

    if (whole_keys.size() > size) fail("more keys than bytes");
    for (const KeyPress& key : whole_keys) {
        if (!screen::is_pc_key_pair(key)) fail("a pair the PC keyboard does not deliver");
    }
    return 0;
}
