#include "ui/win32/form_fonts.h"

namespace win32ui {
namespace {

HFONT MakeFont(const char* face, int points, bool bold, UINT dpi) {
    return ::CreateFontA(-MulDiv(points, static_cast<int>(dpi), 72), 0, 0, 0,
                         bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_SWISS, face);
}

}  // namespace

HFONT MakeWindowFont(UINT dpi) {
    return MakeFont("MS Sans Serif", 8, false, dpi);
}

HFONT MakeLabelFont(UINT dpi) {
    return MakeFont("Arial", 10, true, dpi);
}

}  // namespace win32ui
