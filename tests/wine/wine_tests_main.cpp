// The Windows build, run under Wine in one fresh prefix for the whole run.
#include <gtest/gtest.h>

#include <memory>

#include "wine_session.h"

namespace {

class WineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { session_ = std::make_unique<WineSession>(); }
    void TearDown() override { session_.reset(); }

  private:
    std::unique_ptr<WineSession> session_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WineEnvironment);
    return RUN_ALL_TESTS();
}
