#include "ui/qt/program.h"

int main(int argc, char* argv[]) {
    return qtui::RunProgram(argc, argv);
}
