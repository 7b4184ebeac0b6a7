#pragma once
#include <QAbstractSpinBox>

#include "ui/controls.h"

namespace qtui {

// An edit field with up and down buttons whose value is its text (see ui::NumberField), not a
// QSpinBox: the text may hold anything that was pasted, and only an out-of-range number is
// corrected, when the field loses the focus.
class NumberField : public QAbstractSpinBox, public ui::NumberField {
  public:
    NumberField(QWidget* parent, std::int32_t minValue, std::int32_t maxValue);

    std::string Text() const override;
    void SetText(std::string_view text) override;
    std::int32_t MinValue() const override { return min_; }
    std::int32_t MaxValue() const override { return max_; }

    void stepBy(int steps) override;

  protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    std::int32_t min_, max_;
};

}  // namespace qtui
