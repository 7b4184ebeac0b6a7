#pragma once
#include <stdexcept>

namespace ui {

// An error raised in a handler: it ends the handler, and its message goes to the error box.
class FormError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace ui
