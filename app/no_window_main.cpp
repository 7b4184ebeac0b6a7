#include <cstdio>

int main() {
    std::puts("TARVEL: this build has no window (configured without the UI).");
    return 0;
}
