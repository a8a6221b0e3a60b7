/*
 * Checks the key queue and the strings read from it, using single keys, mixed sequences and a
 * second thread. The polling tests push into a local queue and read back through take_key_result,
 * while the queue tests call pop and wait_pop directly. The set of reported scan codes is also
 * compared in full against a separately written list.
 */
#include "vga_demos/keyboard.h"

#include <gtest/gtest.h>

#include <thread>

namespace screen {
namespace {

// The braces keep the leading zero byte, which a string made from a C string would lose.
std::string two_bytes(std::uint8_t scan_code) { return std::string{'\0', static_cast<char>(scan_code)}; }

TEST(KeyPoll, ReportsCharacterAndExtendedKeysAsTheBiosDoes) {
    struct Case {
        const char* what;
        KeyPress key;
        std::string result;
    };
    const Case cases[] = {
        {"a", {'a', 0x1E}, "a"},
        {"Ctrl+C", {3, 0x2E}, "\x03"},
        {"Enter", {13, 0x1C}, "\r"},
        {"Esc", {27, 0x01}, "\x1b"},
        {"code 255", {255, 0x00}, "\xff"},
        {"F1", {0, 0x3B}, two_bytes(0x3B)},
        {"F10", {0, 0x44}, two_bytes(0x44)},
        {"Up", {0, 0x48}, two_bytes(0x48)},
        {"Left", {0, 0x4B}, two_bytes(0x4B)},
        {"Right", {0, 0x4D}, two_bytes(0x4D)},
        {"Delete", {0, 0x53}, two_bytes(0x53)},
        {"Shift+F1", {0, 0x54}, two_bytes(0x54)},
        {"Ctrl+2", {0, 0x03}, two_bytes(0x03)},
        {"Shift+Tab", {0, 0x0F}, two_bytes(0x0F)},
        {"Alt+Q", {0, 0x10}, two_bytes(0x10)},
        {"Alt+1", {0, 0x78}, two_bytes(0x78)},
        {"F12", {0, 0x86}, two_bytes(0x86)},
        {"Alt+F12", {0, 0x8C}, two_bytes(0x8C)},
    };
    for (const Case& c : cases) {
        KeyQueue keys;
        keys.push(c.key);
        EXPECT_EQ(take_key_result(keys), c.result) << c.what;
        // The second poll shows that the first one consumed the key.
        EXPECT_EQ(take_key_result(keys), "") << c.what;
    }
}

TEST(KeyPoll, DropsCode253CtrlBreakAndUnreportedExtendedKeys) {
    // Several scan codes sit just outside a reported range: 0x0E and 0x1A enclose 0x0F to 0x19,
    // and 0x8D follows 0x8C.
    const KeyPress ignored[] = {
        {253, 0x00}, ctrl_break, {0, 0x8D} /* Ctrl+Up */, {0, 0x4A}, {0, 0x4C}, {0, 0x01}, {0, 0x02},
        {0, 0x04},   {0, 0x0E},  {0, 0x1A},               {0, 0x2B}, {0, 0x33}, {0, 0x3A}, {0, 0x45},
        {0, 0x46},   {0, 0x4E},  {0, 0xFF},
    };
    for (const KeyPress key : ignored) {
        KeyQueue keys;
        keys.push(key);
        // Without the int casts the bytes would print as characters.
        EXPECT_EQ(take_key_result(keys), "") << int(key.character) << "/" << int(key.scan_code);
    }
    KeyQueue keys;
    keys.push(ctrl_break);
    keys.push({0, 0x8D});
    keys.push({'a', 0x1E});
    keys.push({'b', 0x30});
    // One call has to skip both ignored keys to reach 'a', and must leave 'b' queued for the next
    // call.
    EXPECT_EQ(take_key_result(keys), "a");
    EXPECT_EQ(take_key_result(keys), "b");
}

TEST(KeyPoll, ReportedExtendedScanCodesAreExactlyTheBiosSet) {
    std::string reported;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int scan = 0; scan < 256; ++scan) {
        if (is_reported_extended_key(static_cast<std::uint8_t>(scan))) reported += std::to_string(scan) + " ";
    }
    std::string expected;
    auto add = [&](int first, int last) {
        for (int s = first; s <= last; ++s) expected += std::to_string(s) + " ";
    };
    add(0x03, 0x03);
    add(0x0F, 0x19);
    add(0x1E, 0x26);
    add(0x2C, 0x32);
    add(0x3B, 0x44);
    add(0x47, 0x49);
    add(0x4B, 0x4B);
    add(0x4D, 0x4D);
    add(0x4F, 0x53);
    // Adjoins the range before it, so the two together equal the table's single entry 0x4F to
    // 0x8C.
    add(0x54, 0x8C);
    EXPECT_EQ(reported, expected);
}

TEST(KeyQueue, KeepsOrderAndDropsKeysBeyondItsCapacity) {
    KeyQueue keys;
    // The cycling letters show which keys were kept: if the oldest were dropped instead, the first
    // pop would give 'F', not 'A'.
    for (std::size_t i = 0; i < KeyQueue::capacity + 5; ++i) keys.push({static_cast<std::uint8_t>('A' + i % 26), 1});
    for (std::size_t i = 0; i < KeyQueue::capacity; ++i) {
        ASSERT_EQ(keys.pop(), (KeyPress{static_cast<std::uint8_t>('A' + i % 26), 1}));
    }
    EXPECT_FALSE(keys.pop());
}

TEST(KeyQueue, WaitPopReturnsAKeyPushedByAnotherThreadOrEndsOnWake) {
    KeyQueue keys;
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        keys.push({'x', 0x2D});
    });
    // Ten seconds is only an upper limit; the wait ends when the key arrives. The result is the
    // same if the push comes before the wait begins.
    EXPECT_EQ(keys.wait_pop(std::chrono::seconds(10)), (KeyPress{'x', 0x2D}));
    typist.join();

    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        keys.wake();
    });
    EXPECT_FALSE(keys.wait_pop(std::chrono::seconds(10)));
    // The thread uses keys by reference and must be joined before either object is destroyed.
    closer.join();
}

}  // namespace
}  // namespace screen
