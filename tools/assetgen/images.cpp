#include "assetgen.h"
void assetgen_images(AssetList&) {}
