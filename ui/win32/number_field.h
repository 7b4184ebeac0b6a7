#pragma once
#include <windows.h>

#include "ui/controls.h"

namespace win32ui {

// An edit field with an up-down control beside it whose value is its text (see
// ui::NumberField). The up-down control only reports clicks: each click, and each Up or Down
// key in the field, steps the value read by one. Typing takes only the characters of a signed
// number; pasted text is not filtered; an out-of-range number is corrected when the field loses
// the focus.
class NumberField : public ui::NumberField {
  public:
    NumberField(HWND edit, HWND upDown, std::int32_t minValue, std::int32_t maxValue);
    ~NumberField() override;
    NumberField(const NumberField&) = delete;
    NumberField& operator=(const NumberField&) = delete;

    std::string Text() const override;
    void SetText(std::string_view text) override;
    std::int32_t MinValue() const override { return min_; }
    std::int32_t MaxValue() const override { return max_; }

    HWND Edit() const { return edit_; }
    HWND UpDown() const { return upDown_; }
    // The up-down control's notice of a click (UDN_DELTAPOS).
    void OnUpDown(int delta) { Step(delta > 0 ? 1 : -1); }

  private:
    static LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);

    HWND edit_, upDown_;
    std::int32_t min_, max_;
};

}  // namespace win32ui
