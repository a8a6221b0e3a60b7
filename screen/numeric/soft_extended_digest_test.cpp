// The software format's digests over fixed operand streams against those of
// the x87 unit. Where the unit exists another test compares the two formats
// directly; on every other host (64-bit ARM, WebAssembly) this one shows
// that the software format gives the same bits there as well.
#include <gtest/gtest.h>

#include "screen/testing/soft_extended_digests.h"

namespace screen {
namespace {

using testing::OperandStream;

TEST(SoftExtendedDigest, GivesTheX87UnitsBitsOnEveryHost) {
    for (const OperandStream stream : {OperandStream::canonical, OperandStream::every_pattern}) {
        for (const auto& c : testing::soft_digests_against_x87(stream)) {
            EXPECT_EQ(c.digest, c.x87_digest) << c.operation << std::hex << " digest " << c.digest;
        }
    }
}

}  // namespace
}  // namespace screen
