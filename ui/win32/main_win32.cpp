#include <windows.h>
#include <commctrl.h>

#include "ui/win32/main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);

    win32ui::ErrorBox errorBox;
    win32ui::MainWindow window(instance, TForm1Services{errorBox});
    errorBox.SetOwner(window.Handle());
    window.ShowCentred(show);
    return window.Run();
}
