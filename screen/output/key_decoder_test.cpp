/*
 * Feeds byte strings, as a terminal would send them, to a KeyDecoder and checks the key pairs that
 * come out. The fixed tables go through decode_all, which supplies a whole input at once and then
 * lets the timeout pass, and both sides are compared as text made by describe. One table goes a
 * step further and pushes the keys through a KeyQueue to see what a program would read. The timing
 * tests drive feed and expire with their own clock values, so no real waiting takes place. The
 * random tests cut the input into pieces and expect the same keys as from uncut input or from a
 * known list of tokens.
 */
#include "screen/output/key_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "vga_demos/keyboard.h"

namespace screen {
namespace {

// Everything arrives at time 0 and expire then runs at exactly the timeout, so bytes still held
// back, such as a lone Esc, are settled before the keys are returned. A fresh decoder for each
// call keeps a half-finished sequence from reaching the next case.
std::vector<KeyPress> decode_all(std::string_view bytes) {
    KeyDecoder decoder;
    std::vector<KeyPress> keys;
    decoder.feed(bytes, 0, keys);
    decoder.expire(KeyDecoder::escape_timeout_ns, keys);
    return keys;
}

// Comparing text instead of vectors makes a failure readable: {0, 0x48} becomes "(0,48)", the
// character in decimal and the scan code in hex. No keys give an empty string. For byte values the
// longest pair is "(255,FF)", which fits the buffer with its terminator.
std::string describe(const std::vector<KeyPress>& keys) {
    std::string text;
    char pair[16];
    for (const KeyPress& key : keys) {
        std::snprintf(pair, sizeof pair, "(%d,%02X)", key.character, key.scan_code);
        text += pair;
    }
    return text;
}

// The bytes are a std::string because an input may contain a zero byte: Ctrl+2 is built as
// std::string(1, '\0'), while the literal "\0" would convert to an empty string. The keys are
// listed in the order they must come out.
struct Case {
    const char* what;
    std::string bytes;
    std::vector<KeyPress> keys;
};

TEST(KeyDecoder, TurnsTerminalBytesIntoPcKeyPairs) {
    // Some literals are split, as in "\x1b" "1", because a hex escape swallows every hex digit
    // after it; "\x1b1" would be one oversized escape. In a sequence with a modifier parameter,
    // that number is one plus a sum of Shift 1, Alt 2 and Ctrl 4: "\x1b[1;5A" has 5 - 1 = 4, so it
    // is Ctrl+Up, 0x8D.
    const Case cases[] = {
        {"letter", "a", {{'a', 0x1E}}},
        {"capital", "Q", {{'Q', 0x10}}},
        {"digit and shifted digit", "1!", {{'1', 0x02}, {'!', 0x02}}},
        {"punctuation", " /?", {{' ', 0x39}, {'/', 0x35}, {'?', 0x35}}},
        {"Enter", "\r", {{13, 0x1C}}},
        {"Tab", "\t", {{9, 0x0F}}},
        {"Backspace as DEL", "\x7f", {{8, 0x0E}}},
        {"Backspace as BS", "\x08", {{8, 0x0E}}},
        {"Ctrl+C is a character", "\x03", {{3, 0x2E}}},
        {"Ctrl+A", "\x01", {{1, 0x1E}}},
        {"Ctrl+2", std::string(1, '\0'), {{0, 0x03}}},
        {"lone Esc after the timeout", "\x1b", {{27, 0x01}}},
        {"Up", "\x1b[A", {{0, 0x48}}},
        {"Down, Right, Left", "\x1b[B\x1b[C\x1b[D", {{0, 0x50}, {0, 0x4D}, {0, 0x4B}}},
        {"application-mode Up", "\x1bOA", {{0, 0x48}}},
        {"Ctrl+Up", "\x1b[1;5A", {{0, 0x8D}}},
        {"Alt+Left", "\x1b[1;3D", {{0, 0x9B}}},
        {"Shift+Up is Up", "\x1b[1;2A", {{0, 0x48}}},
        {"Ctrl+Right (rxvt)", "\x1bOc", {{0, 0x74}}},
        {"Home and End", "\x1b[H\x1b[F\x1b[1~\x1b[4~", {{0, 0x47}, {0, 0x4F}, {0, 0x47}, {0, 0x4F}}},
        {"Ctrl+End", "\x1b[1;5F", {{0, 0x75}}},
        {"Insert, Delete", "\x1b[2~\x1b[3~", {{0, 0x52}, {0, 0x53}}},
        {"Page Up, Page Down", "\x1b[5~\x1b[6~", {{0, 0x49}, {0, 0x51}}},
        {"Ctrl+Page Up", "\x1b[5;5~", {{0, 0x84}}},
        {"Ctrl+Delete (rxvt)", "\x1b[3^", {{0, 0x93}}},
        {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {{0, 0x3B}, {0, 0x3C}, {0, 0x3D}, {0, 0x3E}}},
        {"F1 (Linux console)", "\x1b[[A", {{0, 0x3B}}},
        {"F5, F6, F10", "\x1b[15~\x1b[17~\x1b[21~", {{0, 0x3F}, {0, 0x40}, {0, 0x44}}},
        {"F11, F12", "\x1b[23~\x1b[24~", {{0, 0x85}, {0, 0x86}}},
        {"Shift+F1", "\x1b[1;2P", {{0, 0x54}}},
        {"Ctrl+F5", "\x1b[15;5~", {{0, 0x62}}},
        {"Alt+F10", "\x1b[21;3~", {{0, 0x71}}},
        {"Shift+F12, Ctrl+F11, Alt+F12", "\x1b[24;2~\x1b[23;5~\x1b[24;3~", {{0, 0x88}, {0, 0x89}, {0, 0x8C}}},
        {"Shift+Tab", "\x1b[Z", {{0, 0x0F}}},
        {"Alt+letter", "\x1bx", {{0, 0x2D}}},
        {"Alt+digits", "\x1b" "1\x1b" "0\x1b=", {{0, 0x78}, {0, 0x81}, {0, 0x83}}},
        {"Alt+Enter", "\x1b\r", {{0, 0x1C}}},
        {"Alt+[ after the timeout", "\x1b[", {{0, 0x1A}}},
        {"code page 437 letters", "\xc3\xa9\xc3\x87", {{0x82, 0}, {0x80, 0}}},
        {"code page 437 symbols", "\xe2\x96\x91\xc2\xb2", {{0xB0, 0}, {0xFD, 0}}},
        {"no code page 437 form", "\xe2\x82\xac" "a", {{'?', 0}, {'a', 0x1E}}},
        {"a surrogate is no character", "\xed\xa0\x80" "a", {{'a', 0x1E}}},
        {"overlong ASCII", "\xc1\x81\xe0\x81\x81" "b", {{'b', 0x30}}},
        {"stray continuation byte", "\x80z", {{'z', 0x2C}}},
        {"cut UTF-8 before ASCII", "\xc3z", {{'z', 0x2C}}},
        {"unknown sequences vanish whole", "\x1b[200~\x1b[?1;2c\x1b[I" "a", {{'a', 0x1E}}},
        {"a sequence cut by a control byte", "\x1b[1\rx", {{13, 0x1C}, {'x', 0x2D}}},
        {"a sequence too long to hold vanishes whole", "\x1b[" + std::string(30, '1') + "Ab", {{'b', 0x30}}},
        {"and with Alt", "\x1b\x1b[" + std::string(40, ';') + "~b", {{'b', 0x30}}},
        {"and cut by a control byte", "\x1b[" + std::string(30, '2') + "\rx", {{13, 0x1C}, {'x', 0x2D}}},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports each failing row by its
    // name.
    for (const Case& c : cases) {
        EXPECT_EQ(describe(decode_all(c.bytes)), describe(c.keys)) << c.what;
    }
}

// The keys in which terminals and the PC used to disagree: several
// modifiers (Alt is applied first), Meta sent as Esc before shifted digits
// and punctuation and before Esc itself, the Linux console's Shift+F3 to
// Shift+F10, and characters that code page 437 lacks.
TEST(KeyDecoder, GivesThePcPairsWhereTerminalsDiffer) {
    // With a parameter of 7, 7 - 1 = 6 is Alt and Ctrl together, and Alt wins: Home gives 0x97,
    // not Ctrl's 0x77. Ctrl in turn wins over the Shift implied by the console's 25, so
    // "\x1b[25;5~" gives 0x60, not 0x56. The 8-bit meta rows are read as the characters their
    // UTF-8 spells: "\xc3\xb8" is U+00F8, not Alt+x, and gives "?" with scan code 0.
    const Case cases[] = {
        {"Ctrl+Alt+Home", "\x1b[1;7H", {{0, 0x97}}},
        {"Ctrl+Alt+End", "\x1b[1;7F", {{0, 0x9F}}},
        {"Ctrl+Alt+Left", "\x1b[1;7D", {{0, 0x9B}}},
        {"Ctrl+Alt+Right", "\x1b[1;7C", {{0, 0x9D}}},
        {"Ctrl+Alt+Page Up", "\x1b[5;7~", {{0, 0x99}}},
        {"Ctrl+Alt+Page Down", "\x1b[6;7~", {{0, 0xA1}}},
        {"Ctrl+Alt+F1", "\x1b[1;7P", {{0, 0x68}}},
        {"Ctrl+Alt+Shift+F5", "\x1b[15;8~", {{0, 0x6C}}},
        {"Alt+Shift+1", "\x1b!", {{0, 0x78}}},
        {"Alt+Shift+2", "\x1b@", {{0, 0x79}}},
        {"Alt+Shift+3 to 5", "\x1b#\x1b$\x1b%", {{0, 0x7A}, {0, 0x7B}, {0, 0x7C}}},
        {"Alt+Shift+6", "\x1b^", {{0, 0x7D}}},
        {"Alt+Shift+7 to 9", "\x1b&\x1b*\x1b(", {{0, 0x7E}, {0, 0x7F}, {0, 0x80}}},
        {"Alt+Shift+0", "\x1b)", {{0, 0x81}}},
        {"Alt+Shift+-", "\x1b_", {{0, 0x82}}},
        {"Alt+Shift+=", "\x1b+", {{0, 0x83}}},
        {"Alt+Shift+letter", "\x1bX", {{0, 0x2D}}},
        {"Alt+Shift+;", "\x1b:", {{0, 0x27}}},
        {"Shift+F3, F4 (Linux console)", "\x1b[25~\x1b[26~", {{0, 0x56}, {0, 0x57}}},
        {"Shift+F5, F6 (Linux console)", "\x1b[28~\x1b[29~", {{0, 0x58}, {0, 0x59}}},
        {"Shift+F7 to F10 (Linux console)", "\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
         {{0, 0x5A}, {0, 0x5B}, {0, 0x5C}, {0, 0x5D}}},
        {"Ctrl with the console's Shift+F3", "\x1b[25;5~", {{0, 0x60}}},
        {"no key is 27 or 30", "\x1b[27~\x1b[30~\x1b[35~" "a", {{'a', 0x1E}}},
        {"Alt+Esc", "\x1b\x1b", {{0, 0x01}}},
        {"Alt+Esc, then a letter", "\x1b\x1bq", {{0, 0x01}, {'q', 0x10}}},
        {"Alt before a whole sequence", "\x1b\x1b[A\x1b\x1bOP", {{0, 0x98}, {0, 0x68}}},
        {"Alt+x as 8-bit meta", "\xc3\xb8", {{'?', 0}}},
        {"Alt+c as 8-bit meta", "\xc3\xa3", {{'?', 0}}},
        {"Alt+p as 8-bit meta", "\xc3\xb0", {{'?', 0}}},
        {"Alt+3 as 8-bit meta", "\xc2\xb3", {{'?', 0}}},
        {"euro sign", "\xe2\x82\xac", {{'?', 0}}},
        {"a character beyond the first plane", "\xf0\x9f\x98\x80", {{'?', 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(decode_all(c.bytes)), describe(c.keys)) << c.what;
    }
}

// What the key poll makes of them: the ones the PC ignores do not end a
// program, the others do.
TEST(KeyDecoder, KeysThePcIgnoresStayIgnored) {
    const struct {
        const char* what;
        std::string bytes;
        // Empty when the key is ignored. An extended key reads as a zero character followed by its
        // scan code, so those strings are built from a character list, which keeps the leading
        // zero.
        std::string result;
    } cases[] = {
        {"Ctrl+Alt+Home", "\x1b[1;7H", ""},
        {"Ctrl+Alt+Right", "\x1b[1;7C", ""},
        {"Alt+Esc", "\x1b\x1b", ""},
        {"Alt+Up", "\x1b\x1b[A", ""},
        {"Ctrl+Alt+F1", "\x1b[1;7P", std::string{'\0', '\x68'}},
        {"Alt+Shift+1", "\x1b!", std::string{'\0', '\x78'}},
        {"Shift+F3", "\x1b[25~", std::string{'\0', '\x56'}},
        {"o with a stroke", "\xc3\xb8", "?"},
    };
    for (const auto& c : cases) {
        // A new queue for each row, so that a key left over from one row cannot answer for the
        // next.
        KeyQueue queue;
        for (const KeyPress& key : decode_all(c.bytes)) queue.push(key);
        EXPECT_EQ(take_key_result(queue), c.result) << c.what;
    }
}

TEST(KeyDecoder, HoldsAnEscapeUntilItsTimeoutOrTheRestOfItsSequence) {
    KeyDecoder decoder;
    std::vector<KeyPress> keys;
    decoder.feed("\x1b", 1000, keys);
    EXPECT_TRUE(keys.empty());
    // An ASSERT, because the steps below make sense only if the Esc is being held with this
    // deadline.
    ASSERT_EQ(decoder.deadline_ns(), 1000 + KeyDecoder::escape_timeout_ns);
    // One nanosecond before the deadline the Esc must still be held, ready to start a sequence.
    decoder.expire(1000 + KeyDecoder::escape_timeout_ns - 1, keys);
    EXPECT_TRUE(keys.empty());
    decoder.feed("[1;5", 2000, keys);
    EXPECT_TRUE(keys.empty());
    // The final byte completes a sequence spread over three feeds, "\x1b", "[1;5" and "A". It must
    // give the single pair for Ctrl+Up and clear the deadline.
    decoder.feed("A", 3000, keys);
    EXPECT_EQ(describe(keys), describe({{0, 0x8D}}));
    EXPECT_EQ(decoder.deadline_ns(), std::nullopt);

    keys.clear();
    decoder.feed("\x1b", 5000, keys);
    // The deadline itself counts as expired: at exactly this time the Esc becomes a key of its
    // own.
    decoder.expire(5000 + KeyDecoder::escape_timeout_ns, keys);
    EXPECT_EQ(describe(keys), describe({{27, 0x01}}));
    EXPECT_EQ(decoder.deadline_ns(), std::nullopt);
}

// A sequence too long to hold back is dropped as its bytes arrive, up to
// its final byte; bytes that come after a pause are keys again.
TEST(KeyDecoder, DropsTheRestOfASequenceTooLongToHoldUntilItsFinalByteOrAPause) {
    KeyDecoder decoder;
    std::vector<KeyPress> keys;
    decoder.feed("\x1b[" + std::string(28, '1'), 1000, keys);
    EXPECT_LE(decoder.held_bytes(), KeyDecoder::max_held_bytes);
    // These digits belong to the sequence begun in the feed before. If the decoder forgot that it
    // was dropping one, they would come out as typed digits.
    decoder.feed("111", 2000, keys);
    // The "A" is the final byte and ends the dropping, which is why the "z" fed later is a key
    // again.
    decoder.feed("1A", 3000, keys);
    decoder.expire(3000 + KeyDecoder::escape_timeout_ns, keys);
    EXPECT_EQ(describe(keys), "");
    decoder.feed("z", 4000, keys);
    EXPECT_EQ(describe(keys), describe({{'z', 0x2C}}));

    keys.clear();
    decoder.feed("\x1b[" + std::string(30, '1'), 10'000, keys);
    // A "5" could continue the sequence just as the digits above did. It counts as a key because
    // it arrives a full timeout after the last byte, and feed must notice this itself, as expire
    // is not called in between.
    decoder.feed("5", 10'000 + KeyDecoder::escape_timeout_ns, keys);
    EXPECT_EQ(describe(keys), describe({{'5', 0x06}}));
}

// Random bytes, fed in random pieces: the decoder never holds more than a
// sequence's worth, and the pieces never change what comes out.
TEST(KeyDecoder, RandomBytesInRandomPiecesDecodeAsInOnePiece) {
    // The fixed seed repeats the same rounds on each run with the same standard library, so the
    // round number in a failure message is enough to find the input again.
    std::mt19937 random(20240601);
    for (int round = 0; round < 2000; ++round) {
        // The length may be 0, so empty input is covered too: nothing is fed and both results must
        // be empty.
        std::string bytes(std::uniform_int_distribution<int>(0, 64)(random), '\0');
        // Mostly bytes that occur in sequences, so that sequences form.
        const std::string alphabet = "\x1b\x1b\x1b[[O;0123569~ABDPZaq\r\x7f\x80\xc3\xa9\xe2";
        for (char& byte : bytes) {
            // One byte in four is arbitrary; the others come from the alphabet, where Esc and "["
            // are repeated to make them more likely.
            byte = std::uniform_int_distribution<int>(0, 3)(random) == 0
                       ? static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random))
                       : alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        }
        const std::vector<KeyPress> whole = decode_all(bytes);
        KeyDecoder decoder;
        std::vector<KeyPress> keys;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 5)(random);
            // Each piece arrives at time 0, so no pause falls between pieces and the cuts are the
            // one difference from decode_all. substr shortens the last piece to what is left.
            decoder.feed(std::string_view(bytes).substr(at, piece), 0, keys);
            ASSERT_LE(decoder.held_bytes(), KeyDecoder::max_held_bytes) << "round " << round;
            at += piece;
        }
        decoder.expire(KeyDecoder::escape_timeout_ns, keys);
        ASSERT_EQ(describe(keys), describe(whole)) << "round " << round;
        // A key takes at least one byte, so the decoder must not make more keys than it was given
        // bytes.
        EXPECT_LE(whole.size(), bytes.size());
        EXPECT_EQ(decoder.deadline_ns(), std::nullopt);
    }
}

// Typed text and key sequences mixed at random and cut into random pieces
// come out as exactly those keys, in order.
TEST(KeyDecoder, TextAndSequencesInRandomPiecesKeepTheirOrder) {
    // One token is a byte string that decodes to exactly one key.
    struct Token {
        std::string bytes;
        KeyPress key;
    };
    // Each token is complete without a timeout. A lone Esc would not do here: followed by the
    // token "k" it would read as Alt+k, and the expected list would be wrong.
    std::vector<Token> tokens = {
        {"\x1b[A", {0, 0x48}}, {"\x1b[1;5B", {0, 0x91}}, {"\x1bOP", {0, 0x3B}}, {"\x1b[24~", {0, 0x86}},
        {"\x1b[Z", {0, 0x0F}},  {"\r", {13, 0x1C}},       {"\x7f", {8, 0x0E}},  {"\xc3\xb6", {0x94, 0}},
        {"\x1bk", {0, 0x25}},  {"\x03", {3, 0x2E}},
    };
    for (char c = ' '; c < 0x7F; ++c) {
        // The expected key is taken from the decoder itself, so for printable characters this test
        // checks order and cutting, while the tables above check pair values. The size check must
        // come before single[0] is read.
        const std::vector<KeyPress> single = decode_all(std::string(1, c));
        ASSERT_EQ(single.size(), 1U);
        tokens.push_back({std::string(1, c), single[0]});
    }
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        std::string bytes;
        std::vector<KeyPress> expected;
        for (int n = std::uniform_int_distribution<int>(1, 40)(random); n > 0; --n) {
            const Token& token = tokens[std::uniform_int_distribution<std::size_t>(0, tokens.size() - 1)(random)];
            bytes += token.bytes;
            expected.push_back(token.key);
        }
        KeyDecoder decoder;
        std::vector<KeyPress> keys;
        for (std::size_t at = 0; at < bytes.size();) {
            // The longest token has six bytes, so a piece of one to seven bytes can cut a token or
            // run over into the next.
            const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 7)(random);
            decoder.feed(std::string_view(bytes).substr(at, piece), 0, keys);
            at += piece;
        }
        // No expire call comes first: since the last token is complete, its key must already be
        // out.
        ASSERT_EQ(describe(keys), describe(expected)) << "round " << round;
    }
}

}  // namespace
}  // namespace screen
