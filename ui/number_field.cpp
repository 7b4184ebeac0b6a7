#include <algorithm>
#include <string>

#include "ui/controls.h"
#include "ui/number_text.h"

namespace ui {

std::int32_t NumberField::Value() const {
    return ReadDecimalInteger(Text()).value_or(MinValue());
}

void NumberField::SetValue(std::int64_t value) {
    // Steps past the 32-bit range stop at its ends instead of wrapping round.
    value = std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX);
    if (MinValue() != MaxValue()) value = std::clamp<std::int64_t>(value, MinValue(), MaxValue());
    SetText(std::to_string(value));
}

void NumberField::ClampOnFocusLoss() {
    const auto value = ReadDecimalInteger(Text());
    if (value && MinValue() != MaxValue() && (*value < MinValue() || *value > MaxValue()))
        SetValue(*value);
}

}  // namespace ui
