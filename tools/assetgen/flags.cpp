#include "images.h"
const std::vector<std::string>& flag_codes() { static std::vector<std::string> v; return v; }
Canvas make_flags() { return canvas_make(FLAG_ATLAS, FLAG_ATLAS); }
