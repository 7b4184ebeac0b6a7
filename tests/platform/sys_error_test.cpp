#include "platform/sys_error.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(SystemErrorText, IsTheSystemsTextTrimmed) {
    EXPECT_EQ(platform::SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::SystemErrorText(EBUSY), "Device or resource busy");
    EXPECT_EQ(platform::SystemErrorText(999999), "");
    const std::string text = platform::SystemErrorText(EIO);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
}
