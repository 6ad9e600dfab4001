#include "assetgen.h"
#include <gtest/gtest.h>
TEST(Assetgen, Builds) { AssetList a; assetgen_all(a); EXPECT_FALSE(a.empty()); }
