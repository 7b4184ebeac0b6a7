#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "capture/live_captures.h"
#include "memory_form.h"
#include "reset_mv.h"
#include "support/temp_dir.h"

// The form on in-memory controls, with its folders in a fresh temporary directory and the
// device names a test chooses.
class FormFixture : public ::testing::Test {
  public:
    void SetUp() override { ResetMV(); }
    void TearDown() override {
        LiveCaptures::RequestStopAll();
        EXPECT_TRUE(LiveCaptures::WaitUntilNone(std::chrono::seconds(10)));
        ResetMV();
    }

    TForm1Services Services() {
        TForm1Services services{c->errorBox};
        services.folders = [this] { return folders; };
        services.deviceNames = [this] { return devices; };
        return services;
    }
    // A new run of the program: fresh controls, and FormCreate on them.
    TForm1& Create() {
        form.reset();
        c = std::make_unique<MemoryForm>();
        form = c->MakeForm(Services());
        form->Run(&TForm1::FormCreate);
        return *form;
    }

    std::string SettingsPath() const { return dir.Path() + "tarvel.ini"; }

    TempDir dir;
    // Asked anew by FormCreate and FormClose, as the program's own are.
    platform::ProgramFolders folders{dir.Path(), dir.Path()};
    std::vector<platform::SerialDevice> devices;
    std::unique_ptr<MemoryForm> c;
    std::unique_ptr<TForm1> form;
};
