#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

// What the window's components are when the form is built: places and sizes in pixels at 96 dots
// per inch, captions, first values, ranges, lists and tab order.
namespace ui {

enum class ComponentKind { Label, Button, NumberField, EditCombo, PickList, CheckBox };

struct ComponentLayout {
    std::string_view name;
    ComponentKind kind;
    int left, top, width, height;
    std::string_view text;  // caption, or the text a combo box shows
    int tabOrder = -1;      // -1: takes no focus
    bool enabled = true;
    bool checked = false;
    std::int32_t value = 0, minValue = 0, maxValue = 0;
    std::span<const std::string_view> items = {};
    int itemIndex = -1;
};

inline constexpr std::string_view kWindowCaption = "TARVEL";
inline constexpr int kClientWidth = 352;
inline constexpr int kClientHeight = 177;
inline constexpr int kTimer1IntervalMs = 100;

inline constexpr std::array<std::string_view, 2> kDataBitsItems = {"7BIT", "8BIT"};
inline constexpr std::array<std::string_view, 5> kParityItems = {"NO", "ODD", "EVEN", "MARK",
                                                                 "SPACE"};
inline constexpr std::array<std::string_view, 3> kStopBitsItems = {"1", "1.5", "2"};

// In the form's declared order (Timer1, which has no place, left out).
inline constexpr std::array<ComponentLayout, 20> kForm1Layout = {{
    {"Label1", ComponentKind::Label, 8, 8, 37, 16, "State:"},
    {"Label2", ComponentKind::Label, 48, 8, 4, 16, "-"},
    {"Label3", ComponentKind::Label, 8, 24, 35, 16, "Error:"},
    {"Label4", ComponentKind::Label, 48, 24, 4, 16, "-"},
    {"Button1", ComponentKind::Button, 93, 147, 75, 25, "Start", 0},
    {"Button2", ComponentKind::Button, 173, 147, 75, 25, "Stop", 1, false},
    {"Label7", ComponentKind::Label, 8, 121, 93, 16, "Read Timeout:"},
    {"SpinEdit1", ComponentKind::NumberField, 105, 119, 76, 22, "", 2, true, false, 10, 1, 200},
    {"ComboBox1", ComponentKind::EditCombo, 105, 44, 76, 21, "COM1", 3},
    {"Label8", ComponentKind::Label, 8, 46, 73, 16, "COM PORT:"},
    {"Label9", ComponentKind::Label, 8, 71, 62, 16, "Baudrate:"},
    {"SpinEdit2", ComponentKind::NumberField, 105, 69, 76, 22, "", 4, true, false, 10400, 0, 0},
    {"CheckBox1", ComponentKind::CheckBox, 185, 46, 71, 17, "DTR ON", 5, true, true},
    {"CheckBox2", ComponentKind::CheckBox, 270, 45, 71, 17, "RTS ON", 6, true, false},
    {"Label10", ComponentKind::Label, 8, 96, 46, 16, "Bitrate:"},
    {"ComboBox2", ComponentKind::PickList, 105, 94, 76, 21, "8BIT", 7, true, false, 0, 0, 0,
     kDataBitsItems, 1},
    {"Label11", ComponentKind::Label, 188, 71, 41, 16, "Parity:"},
    {"ComboBox3", ComponentKind::PickList, 270, 69, 76, 21, "NO", 8, true, false, 0, 0, 0,
     kParityItems, 0},
    {"Label12", ComponentKind::Label, 188, 96, 59, 16, "Stop bits:"},
    {"ComboBox4", ComponentKind::PickList, 270, 94, 76, 21, "1", 9, true, false, 0, 0, 0,
     kStopBitsItems, 0},
}};

// The entry named `name`; the layout holds every name the form uses.
constexpr const ComponentLayout& LayoutOf(std::string_view name) {
    for (const auto& component : kForm1Layout)
        if (component.name == name) return component;
    throw std::out_of_range("no such component");
}

}  // namespace ui
