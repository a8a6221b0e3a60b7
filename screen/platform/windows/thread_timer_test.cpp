// Threads that pace by sleeping leave no handles behind when they end.
// The process's handles are counted through the system's handle list,
// which Wine keeps too (GetProcessHandleCount is a stub there).
#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "screen/platform/platform.h"

namespace screen::platform {
namespace {

struct HandleEntry {
    PVOID object;
    ULONG_PTR process_id;
    ULONG_PTR handle_value;
    ULONG granted_access;
    USHORT creator_back_trace_index;
    USHORT object_type_index;
    ULONG handle_attributes;
    ULONG reserved;
};

struct HandleList {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HandleEntry handles[1];
};

constexpr ULONG extended_handle_information = 64;

// The handles this process holds, -1 when the list cannot be read.
int handles_held() {
    using Query = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return -1;
    std::vector<char> buffer(1 << 20);
    NTSTATUS status = 0;
    ULONG length = 0;
    while ((status = query(extended_handle_information, buffer.data(), static_cast<ULONG>(buffer.size()), &length)) ==
           static_cast<NTSTATUS>(0xC0000004L)) {
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) return -1;
    const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
    int held = 0;
    for (ULONG_PTR i = 0; i < list->count; ++i) {
        if (list->handles[i].process_id == GetCurrentProcessId()) ++held;
    }
    return held;
}

TEST(ThreadTimer, ThreadsThatSleptLeaveNoHandles) {
    const auto sleep_briefly = [] {
        prepare_waiting_thread();
        sleep_until_ns(monotonic_now_ns() + 200'000);
    };
    const auto run_round = [&] {
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) threads.emplace_back(sleep_briefly);
        for (std::thread& thread : threads) thread.join();
    };
    // The first round may make what every later one shares.
    run_round();
    const int before = handles_held();
    ASSERT_GT(before, 0) << "the handle list cannot be read";
    constexpr int rounds = 4;
    for (int round = 0; round < rounds; ++round) run_round();
    // A timer left open by each thread would add a handle for every one of
    // them; the system may open one or two of its own meanwhile.
    const int threads_run = rounds * 8;
    EXPECT_LT(handles_held() - before, threads_run / 4);
}

}  // namespace
}  // namespace screen::platform
