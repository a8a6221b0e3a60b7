// The bytes that change a terminal showing one cell grid into showing
// another: only the cells that differ, in 24-bit colour.
#pragma once

#include <string>

#include "screen/output/half_block_picture.h"

namespace screen {

// Appends to out the bytes that turn the terminal from showing `shown` into
// showing `wanted`. An empty `shown`, or one of another size, redraws every
// cell. Assumes nothing of the cursor position or colours on entry.
void encode_changes(const CellGrid& shown, const CellGrid& wanted, std::string& out);

}  // namespace screen
