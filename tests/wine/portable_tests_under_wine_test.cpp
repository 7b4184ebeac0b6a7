// Every portable test, built as a Windows program, passes under Wine.
#include <gtest/gtest.h>

#include "support/pty_pair.h"
#include "windows_programs.h"
#include "wine_session.h"

using namespace std::chrono_literals;

class PortableTestsUnderWine : public ::testing::TestWithParam<const char*> {};

TEST_P(PortableTestsUnderWine, Pass) {
    PtyPair pty;  // COM1 leads here, should any of them open it
    auto child = WineSession::Current().Start(pty.SlavePath(), WindowsProgram(GetParam()),
                                              {"--gtest_brief=1"});
    const int status = child->Wait(120s);
    const std::string output = child->Output() + child->Errors();
    ASSERT_NE(status, -1) << "did not end:\n" << output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(WindowsBuild, PortableTestsUnderWine,
                         ::testing::Values("tests-bin/platform_tests.exe",
                                           "tests-bin/capture_tests.exe",
                                           "tests-bin/form_tests.exe",
                                           "tests-bin/decode_tests.exe"),
                         [](const auto& instance) {
                             std::string name = instance.param;
                             name = name.substr(10, name.find('.') - 10);
                             return name;
                         });
