/// \file
/// The keyboard as the PC BIOS delivers it: key pairs (character code, scan
/// code) waiting in a guarded queue, and the rules by which a key poll turns
/// them into its result.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "vga_demos/config.h"

namespace screen {

/// A key press as the BIOS delivers it. Character code 0 marks an extended
/// key; (0, 0) is Ctrl+Break.
struct KeyPress {
    std::uint8_t character;  ///< The character code, 0 for an extended key.
    std::uint8_t scan_code;  ///< The physical key's scan code.
    /// Equal when both codes are.
    bool operator==(const KeyPress&) const = default;
};

/// The key pair of Ctrl+Break, which the key poll drops.
inline constexpr KeyPress ctrl_break{0, 0};

/// Filled by the input side of the output, emptied by the key poll. Like the
/// BIOS buffer it has a fixed capacity; a key pressed while it is full is lost.
class VGA_DEMOS_API KeyQueue {
public:
    /// How many keys wait at most.
    static constexpr std::size_t capacity = 32;

    /// Adds a key at the end; dropped when capacity keys wait already. Safe
    /// on any thread.
    void push(KeyPress key);
    /// Takes the oldest key; none when the queue is empty.
    std::optional<KeyPress> pop();
    /// Drops every waiting key.
    void clear();
    /// Waits for a key until woken by wake() or until the timeout passes.
    std::optional<KeyPress> wait_pop(std::chrono::milliseconds timeout);
    /// Ends every wait_pop in progress (the program is being closed).
    void wake();

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<KeyPress> keys_;
    bool woken_ = false;
};

/// Whether an extended key's scan code is one the key poll reports.
VGA_DEMOS_API bool is_reported_extended_key(std::uint8_t scan_code);

/// Removes keys from the queue until one gives a result: "" when none is left,
/// one byte for a character key, two (0, scan code) for a reported extended
/// key. Character code 253, Ctrl+Break and other extended keys are dropped.
VGA_DEMOS_API std::string take_key_result(KeyQueue& keys);

}  // namespace screen
