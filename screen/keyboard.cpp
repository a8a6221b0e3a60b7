/*
 * Hands key presses from one thread to another through a bounded queue guarded by one mutex, and
 * turns them into result strings. Producers call push, consumers poll with pop or block in
 * wait_pop, and take_key_result drains through pop, so it does not wait for a key.
 */
#include "vga_demos/keyboard.h"

namespace screen {

void KeyQueue::push(KeyPress key) {
    {
        std::lock_guard lock(mutex_);
        // A full queue drops the new key, not the oldest, and notifies nobody.
        if (keys_.size() >= capacity) return;
        keys_.push_back(key);
    }
    arrived_.notify_one();
}

std::optional<KeyPress> KeyQueue::pop() {
    std::lock_guard lock(mutex_);
    if (keys_.empty()) return std::nullopt;
    const KeyPress key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyQueue::clear() {
    std::lock_guard lock(mutex_);
    keys_.clear();
}

std::optional<KeyPress> KeyQueue::wait_pop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Tested under the lock, so a key queued earlier returns at once and a spurious wakeup resumes
    // waiting.
    arrived_.wait_for(lock, timeout, [this] { return !keys_.empty() || woken_; });
    if (keys_.empty()) return std::nullopt;
    const KeyPress key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyQueue::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    arrived_.notify_all();
}

bool is_reported_extended_key(std::uint8_t scan_code) {
    // F1-F12 with Shift, Ctrl and Alt, Alt with letters and digits, the
    // cursor and editing keys with their Ctrl forms, Shift+Tab and Ctrl+2.
    struct Range {
        std::uint8_t first, last;
    };
    static constexpr Range reported[] = {
        {0x03, 0x03}, {0x0F, 0x19}, {0x1E, 0x26}, {0x2C, 0x32}, {0x3B, 0x44},
        {0x47, 0x49}, {0x4B, 0x4B}, {0x4D, 0x4D}, {0x4F, 0x8C},
    };
    for (const Range& range : reported) {
        if (scan_code >= range.first && scan_code <= range.last) return true;
    }
    return false;
}

std::string take_key_result(KeyQueue& keys) {
    constexpr std::uint8_t ignored_character = 253;
    // A dropped key does not end the poll: an unreported key ahead of 'a' is discarded and the
    // same call returns "a".
    while (const std::optional<KeyPress> key = keys.pop()) {
        if (key->character != 0) {
            if (key->character == ignored_character) continue;
            return std::string(1, static_cast<char>(key->character));
        }
        if (is_reported_extended_key(key->scan_code)) {
            return std::string{'\0', static_cast<char>(key->scan_code)};
        }
    }
    return "";
}

}  // namespace screen
