#pragma once
#include <string_view>

#include "ui/form_layout.h"

// What another program needs to find the window and its controls (the tests' window probe).
namespace win32ui {

inline constexpr const char* kWindowClass = "TARVELForm1";

// Each component of the form's layout has the control ID 100 + its place in that layout.
constexpr int ControlId(std::string_view name) {
    for (std::size_t i = 0; i < ui::kForm1Layout.size(); ++i)
        if (ui::kForm1Layout[i].name == name) return 100 + static_cast<int>(i);
    return -1;
}

// The up-down control beside a number field's edit field.
constexpr int UpDownId(std::string_view numberField) {
    return ControlId(numberField) + 1000;
}

inline constexpr unsigned kTimer1Id = 1;

}  // namespace win32ui
