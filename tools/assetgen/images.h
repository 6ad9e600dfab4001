#pragma once
// Image helpers shared between the image makers.

#include "draw.h"

#include <string>
#include <vector>

// Flag atlas: 512 x 512, 14 columns of 36 pixels by 18 rows of 24 pixels, one cell per
// country code in the client's sorted table.
constexpr int FLAG_CELL_W = 36, FLAG_CELL_H = 24, FLAG_COLUMNS = 14, FLAG_ATLAS = 512;
Canvas make_flags();
// The 250 two-letter codes in ascending order.
const std::vector<std::string>& flag_codes();
