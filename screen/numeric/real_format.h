// The implementation of the extended format behind Real, chosen when the
// build is configured: the x87 unit, or the same format in software.
#pragma once

#if defined(SCREEN_REAL_DUAL)
#include "screen/testing/dual_extended.h"
namespace screen {
using RealFormat = testing::DualExtended;
}
#elif defined(SCREEN_REAL_SOFT)
#include "screen/numeric/soft_extended.h"
namespace screen {
using RealFormat = SoftExtended;
}
#else
#include "screen/numeric/x87_extended.h"
namespace screen {
using RealFormat = X87Extended;
}
#endif
