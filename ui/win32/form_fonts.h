#pragma once
#include <windows.h>

namespace win32ui {

// The form's two faces at `dpi` dots per inch: the window's ("MS Sans Serif", 8 pt) and the one
// the labels and check boxes have of their own ("Arial", bold, 10 pt). The caller deletes them.
HFONT MakeWindowFont(UINT dpi);
HFONT MakeLabelFont(UINT dpi);

}  // namespace win32ui
