// Runs a program of the build as a user would: with its own environment and
// standard input, its standard output and error captured, and a time limit.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct ProcessResult {
    // The exit status, or 128 + the signal number that ended the process.
    int status = -1;
    std::string out;
    std::string err;
    bool timed_out = false;
};

enum class Stdin { dev_null, bytes, open_pipe };

struct ProcessOptions {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;  // added to a minimal one
    Stdin stdin_kind = Stdin::dev_null;
    std::string stdin_bytes;
    double timeout_s = 30;
    // Sent this long after the start, when set.
    std::optional<int> signal_number;
    double signal_after_s = 0;
    // Descriptors the program starts with closed, and signals it inherits
    // as ignored.
    std::vector<int> closed_descriptors;
    std::vector<int> ignored_signals;
    // Standard output or error (1, 2) as a pipe whose reader has gone.
    std::vector<int> broken_descriptors;
};

ProcessResult run_process(const std::string& path, const ProcessOptions& options);

// Where the build put a program, and a test probe.
std::string program_path(const std::string& name);
std::string probe_path(const std::string& name);

}  // namespace e2e
