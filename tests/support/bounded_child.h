#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

// What a body run in a child process gave back, or why it gave nothing.
struct ChildResult {
    bool finished = false;  // the child ended within the time allowed
    bool exitedNormally = false;
    std::string output;  // what the body returned
};

// Runs `body` in a forked child that may map at most `extraMemory` bytes beyond what it has at
// the fork, and waits at most `limit` for it; a child still running then is killed. For calls
// that, were their fault to come back, would hang or fill the machine's memory: the test fails
// instead. Only for processes that run one thread.
ChildResult RunInBoundedChild(const std::function<std::string()>& body,
                              std::chrono::milliseconds limit = std::chrono::seconds(20),
                              std::size_t extraMemory = std::size_t{256} << 20);
