// The real program, with its folder and port chosen by the test and Start pressed as soon as the
// window is up: a capture running in a process of its own, for the tests that end that process.
// Usage: capturing-program FOLDER PORT
#include <string>

#include "ui/qt/main_window.h"
#include "ui/qt/program.h"

int main(int argc, char* argv[]) {
    if (argc != 3) return 2;
    const std::string folder = argv[1];
    const std::string port = argv[2];
    return qtui::RunProgram(
        argc, argv,
        [&](TForm1Services& services) { services.exeDir = [folder] { return folder; }; },
        [&](qtui::MainWindow& window) {
            window.Form().ComboBox1.SetText(port);
            window.Form().Run(&TForm1::Button1Click);
        });
}
