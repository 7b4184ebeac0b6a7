#include "ui/win32/number_field.h"

#include <commctrl.h>

#include "ui/win32/controls.h"

namespace win32ui {
namespace {

bool IsNumberCharacter(WPARAM c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+';
}

}  // namespace

NumberField::NumberField(HWND edit, HWND upDown, std::int32_t minValue, std::int32_t maxValue)
    : edit_(edit), upDown_(upDown), min_(minValue), max_(maxValue) {
    // Up is +1 with a rising range; the control's own position is never used.
    ::SendMessageA(upDown_, UDM_SETRANGE32, 0, 100);
    ::SetWindowSubclass(edit_, &NumberField::EditProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

NumberField::~NumberField() {
    ::RemoveWindowSubclass(edit_, &NumberField::EditProc, 0);
}

std::string NumberField::Text() const {
    return WindowText(edit_);
}

void NumberField::SetText(std::string_view text) {
    SetWindowText(edit_, text);
}

LRESULT CALLBACK NumberField::EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR self) {
    auto& field = *reinterpret_cast<NumberField*>(self);
    switch (message) {
        case WM_KEYDOWN:
            if (wParam == VK_UP || wParam == VK_DOWN) {
                field.Step(wParam == VK_UP ? 1 : -1);
                return 0;
            }
            if (wParam == VK_PRIOR || wParam == VK_NEXT) return 0;  // single steps only
            break;
        case WM_CHAR:
            // Control characters (Backspace, Ctrl+V, ...) pass; other typing only as a number.
            if (wParam >= ' ' && !IsNumberCharacter(wParam)) return 0;
            break;
        case WM_KILLFOCUS: {
            const LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
            field.ClampOnFocusLoss();
            return result;
        }
        default:
            break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace win32ui
