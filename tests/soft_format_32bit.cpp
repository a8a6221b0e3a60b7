// The software format built for a 32-bit host, whose compiler has no 128-bit
// integer type: its digests over the fixed operand streams against the x87
// unit's. Built without GoogleTest, which the host may lack for the target;
// exits 1 on a difference.
#include <cstdio>

#include "screen/testing/soft_extended_digests.h"

int main() {
    using screen::testing::OperandStream;
    int differing = 0;
    for (const OperandStream stream : {OperandStream::canonical, OperandStream::every_pattern}) {
        for (const auto& c : screen::testing::soft_digests_against_x87(stream)) {
            if (c.digest == c.x87_digest) continue;
            std::printf("%s: digest %016llX, the x87 unit's %016llX\n", c.operation.c_str(),
                        static_cast<unsigned long long>(c.digest), static_cast<unsigned long long>(c.x87_digest));
            ++differing;
        }
    }
    std::printf("%s\n", differing == 0 ? "32-bit software format: the x87 unit's bits" : "32-bit software format differs");
    return differing == 0 ? 0 : 1;
}
