// The implementation of the extended format behind Real, chosen when the
// build is configured: the x87 unit, or the same format in software. A
// detail of Real, public only because Real's operations are inline.
#pragma once

#include "vga_demos/config.h"

// SCREEN_REAL_DUAL is the source tree's own exactness test, which computes
// every operation both ways; its header is not installed, and no program
// outside the tree defines it.
#if defined(SCREEN_REAL_DUAL)
#include "screen/testing/dual_extended.h"
namespace screen {
using RealFormat = testing::DualExtended;
}
#elif VGA_DEMOS_REAL_SOFT
#include "vga_demos/detail/soft_extended.h"
namespace screen {
using RealFormat = SoftExtended;
}
#else
#include "vga_demos/detail/x87_extended.h"
namespace screen {
using RealFormat = X87Extended;
}
#endif
