#include "assetgen.h"
void assetgen_sounds(AssetList&) {}
