/*
 * Finds the encoders' module at run time, checks it and keeps its function table for the rest of
 * the program. The copy reached from the program's folder is tried first, then the installed one.
 * The table that passes goes into an atomic pointer, which later loads find set and
 * recording_module() reads.
 */
#include "screen/capture/recording_module.h"

#include <atomic>

#include "screen/capture/recording_module_paths.h"
#include "screen/platform/module_loader.h"

namespace screen {
namespace {

std::atomic<const RecordingModule*> loaded{nullptr};

const RecordingModule* load_from(const std::string& path, std::string& reason) {
    void* module = platform::load_module(path, reason);
    if (module == nullptr) return nullptr;
    using Entry = const RecordingModule* (*)();
    const auto entry = reinterpret_cast<Entry>(platform::module_symbol(module, recording_module_entry));
    const RecordingModule* table = entry != nullptr ? entry() : nullptr;
    // A module without the entry symbol has no table. One of another version may lay out the
    // fields after version differently, so it is refused before any of them is read.
    if (table == nullptr || table->version != recording_module_version) {
        reason = path + " is not this build's recording module";
        return nullptr;
    }
    // The table lies inside the module, so the module stays loaded as long as the pointer is in
    // use.
    return table;
}

}  // namespace

bool load_recording_module(std::string& reason) {
    if (loaded.load() != nullptr) return true;
    std::string beside_reason;
    const std::string folder = platform::executable_folder();
    const RecordingModule* table =
        folder.empty() ? nullptr : load_from(folder + recording_module_from_program, beside_reason);
    std::string installed_reason;
    // A build that installs nothing has no install path to fall back on.
    if (table == nullptr && recording_module_installed[0] != '\0') {
        table = load_from(recording_module_installed, installed_reason);
    }
    if (table == nullptr) {
        std::string reasons = beside_reason;
        // The separator goes only between two reasons: either attempt may have been skipped and
        // left its own empty.
        if (!reasons.empty() && !installed_reason.empty()) reasons += "; ";
        reasons += installed_reason;
        reason = "cannot record: the recording module cannot be loaded (" + reasons + ")";
        return false;
    }
    loaded.store(table);
    return true;
}

const RecordingModule* recording_module() { return loaded.load(); }

}  // namespace screen
