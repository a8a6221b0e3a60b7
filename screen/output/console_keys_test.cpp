/*
 * Runs console events through the whole translation and compares the resulting pairs, then checks
 * the scan code lookup by itself. The first test therefore also depends on the shared key table,
 * while the second narrows a failure down to the two tables of scan codes.
 */
#include "screen/output/console_keys.h"

#include <gtest/gtest.h>

namespace screen {
namespace {

using Flag = platform::ConsoleKey;

// Key events as a Windows console reports them, with the pairs the PC
// keyboard gives for them.
TEST(ConsoleKeys, ConsoleKeyEventsBecomePcPairs) {
    const struct {
        const char* name;
        // In order: scan code, control flags, and the layout's character, 0 when the key types
        // none.
        platform::ConsoleKey key;
        // The character comes first, then the key's code, which can differ from the scan code
        // received: F12 arrives as 0x58 and gives 0x86, Ctrl+Home arrives as 0x47 and gives 0x77.
        std::optional<KeyPress> expected;
    } cases[] = {
        {"a", {0x1E, 0, U'a'}, KeyPress{0x61, 0x1E}},
        {"Shift+a", {0x1E, Flag::shift, U'A'}, KeyPress{0x41, 0x1E}},
        {"Ctrl+C comes as its control character", {0x2E, Flag::left_ctrl, 0x03}, KeyPress{0x03, 0x2E}},
        {"Alt+x", {0x2D, Flag::left_alt, U'x'}, KeyPress{0x00, 0x2D}},
        {"Esc", {0x01, 0, 0x1B}, KeyPress{0x1B, 0x01}},
        {"Enter", {0x1C, 0, U'\r'}, KeyPress{0x0D, 0x1C}},
        {"F12", {0x58, 0, 0}, KeyPress{0x00, 0x86}},
        {"grey Up arrow", {0x48, Flag::extended, 0}, KeyPress{0x00, 0x48}},
        {"keypad 8 without Num Lock", {0x48, 0, 0}, KeyPress{0x00, 0x48}},
        {"keypad 8 with Num Lock", {0x48, Flag::num_lock_on, U'8'}, KeyPress{0x38, 0x48}},
        {"grey Home with Ctrl", {0x47, Flag::extended | Flag::right_ctrl, 0}, KeyPress{0x00, 0x77}},
        {"keypad Enter", {0x1C, Flag::extended, U'\r'}, KeyPress{0x0D, 0x1C}},
        {"AltGr (right Alt with left Ctrl) types text", {0x10, Flag::right_alt | Flag::left_ctrl, U'@'},
         KeyPress{0x40, 0x10}},
        {"right Alt alone is Alt", {0x10, Flag::right_alt, U'q'}, KeyPress{0x00, 0x10}},
        {"a layout's accented letter in code page 437", {0x03, 0, U'\u00e9'}, KeyPress{0x82, 0x03}},
        {"a character code page 437 lacks", {0x12, 0, U'\u20ac'}, KeyPress{'?', 0x12}},
        {"left Shift alone", {0x2A, Flag::shift, 0}, std::nullopt},
        {"Num Lock", {0x45, Flag::extended, 0}, std::nullopt},
        {"an unknown scan code", {0x7E, 0, 0}, std::nullopt},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the name tells which row failed.
    for (const auto& c : cases) EXPECT_EQ(console_key_press(c.key), c.expected) << c.name;
}

// Every key of the main block at its scan code: a slip in the table moves
// a whole row.
TEST(ConsoleKeys, ScanCodesNameThePhysicalKeys) {
    // Rows are sampled at their ends, such as q at 0x10 and p at 0x19, because an entry missing in
    // between shifts the later one. 0x59 is the first code past the plain table, and extended 0x02
    // must stay unknown although plain 0x02 is digit 1.
    const struct {
        std::uint16_t scan_code;
        // Selects the table, so the same code can appear twice: 0x53 is the keypad period without
        // it and Delete with it.
        bool extended;
        KeyUsage key;
    } cases[] = {
        {0x02, false, KeyUsage::digit_1}, {0x0B, false, KeyUsage::digit_0},    {0x10, false, KeyUsage::q},
        {0x19, false, KeyUsage::p},       {0x1E, false, KeyUsage::a},          {0x26, false, KeyUsage::l},
        {0x2B, false, KeyUsage::backslash}, {0x2C, false, KeyUsage::z},        {0x32, false, KeyUsage::m},
        {0x39, false, KeyUsage::space},   {0x3B, false, KeyUsage::f1},         {0x44, false, KeyUsage::f10},
        {0x45, false, KeyUsage::pause},   {0x46, false, KeyUsage::scroll_lock}, {0x52, false, KeyUsage::keypad_0},
        {0x53, false, KeyUsage::keypad_period}, {0x56, false, KeyUsage::non_us_backslash},
        {0x57, false, KeyUsage::f11},     {0x58, false, KeyUsage::f12},        {0x59, false, KeyUsage::unknown},
        {0x35, true, KeyUsage::keypad_divide}, {0x38, true, KeyUsage::right_alt}, {0x53, true, KeyUsage::delete_forward},
        {0x5C, true, KeyUsage::right_gui}, {0x02, true, KeyUsage::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_usage_of_scan_code(c.scan_code, c.extended), c.key)
            << std::hex << c.scan_code << (c.extended ? " extended" : "");
    }
}

}  // namespace
}  // namespace screen
