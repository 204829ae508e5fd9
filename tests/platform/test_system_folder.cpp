#include <gtest/gtest.h>

#include "platform/SystemFolder.h"

namespace quillbox {
namespace {

// The library installation at start is skipped where there is no system library folder.
TEST(GetSystemDir, IsEmptyOnLinux) {
    EXPECT_EQ(GetSystemDir(), QString());
}

}  // namespace
}  // namespace quillbox
