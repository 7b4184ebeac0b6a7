// Looks at TARVEL's window from another process on the same Wine desktop, for the window test on
// the Linux side, which clicks with the X pointer.
//
//   window-probe DESKTOP show             each component: NAME, enabled, centre x, y, text;
//                                          then "Form1" and the window's rectangle
//   window-probe DESKTOP wait NAME TEXT   until NAME shows TEXT (30 s at most)
//   window-probe DESKTOP close            the window's close command
//   window-probe DESKTOP errortext CODE   the system's text for an error code
#include <windows.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "platform/sys_error.h"
#include "ui/form_layout.h"
#include "ui/win32/control_ids.h"

namespace {

using namespace std::chrono_literals;

// Another process's window changes with no event this process could wait on: look again every
// 20 ms, for a bounded time.
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// GetWindowText reads another process's edit fields as empty; the message itself is passed on.
std::string Text(HWND control) {
    char text[1024] = {};
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG, 5000, &ignored);
    return text;
}

// The window once it is shown: built, and FormCreate done.
HWND FindForm() {
    HWND form = nullptr;
    WaitFor([&] {
        form = ::FindWindowA(win32ui::kWindowClass, nullptr);
        return form != nullptr && ::IsWindowVisible(form);
    });
    return form;
}

void Show(HWND form) {
    for (const auto& component : ui::kForm1Layout) {
        HWND control = ::GetDlgItem(form, win32ui::ControlId(component.name));
        RECT r{};
        ::GetWindowRect(control, &r);
        // A combo box's rectangle includes its list: its middle is that of the box's own height.
        const int height = component.kind == ui::ComponentKind::EditCombo ||
                                   component.kind == ui::ComponentKind::PickList
                               ? 10
                               : (r.bottom - r.top) / 2;
        std::cout << component.name << '\t' << (::IsWindowEnabled(control) ? 1 : 0) << '\t'
                  << (r.left + r.right) / 2 << '\t' << r.top + height << '\t'
                  << Text(control) << '\n';
    }
    RECT r{};
    ::GetWindowRect(form, &r);
    std::cout << "Form1\t1\t" << r.left << '\t' << r.top << '\t' << r.right - r.left << 'x'
              << r.bottom - r.top << std::endl;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) return 2;
    const std::string command = argv[2];
    if (command == "errortext" && argc == 4) {
        std::cout << platform::SystemErrorText(std::stoul(argv[3])) << std::endl;
        return 0;
    }
    // The window lives on the test's desktop, not on this console's; the desktop comes with it.
    HDESK desktop = nullptr;
    WaitFor([&] { return (desktop = ::OpenDesktopA(argv[1], 0, FALSE, GENERIC_ALL)) != nullptr; });
    if (!desktop || !::SetThreadDesktop(desktop)) {
        std::cout << "no desktop " << argv[1] << std::endl;
        return 1;
    }
    HWND form = FindForm();
    if (!form) {
        std::cout << "no window" << std::endl;
        return 1;
    }
    if (command == "show") {
        Show(form);
        return 0;
    }
    if (command == "close") {
        ::PostMessageA(form, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == "wait" && argc == 5) {
        HWND control = ::GetDlgItem(form, win32ui::ControlId(argv[3]));
        const bool shown = WaitFor([&] { return Text(control) == argv[4]; });
        std::cout << argv[3] << '=' << Text(control) << std::endl;
        return shown ? 0 : 1;
    }
    return 2;
}
