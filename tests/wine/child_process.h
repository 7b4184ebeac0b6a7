#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"

// A program started with pipes on its standard input and output (standard error goes to the
// output too). Killed, with its whole process group, if it is still running when this goes;
// what it started and left running once it ended (a Wine session's services) is left alone.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line it prints; nullopt when its output ended or `timeout` passed first.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Ends its standard input.
    void CloseInput() { input_.reset(); }
    // Its exit code once it has ended; nullopt when `timeout` passed first.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // Everything it printed up to its end (call after Wait).
    std::string RestOfOutput();
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    platform::UniqueFd pidfd_, input_, output_;
    std::string buffered_;
    std::optional<int> exitCode_;
};

// Runs a program to its end and gives its exit code and output; exit code -1 on timeout.
struct ProgramRun {
    int exitCode;
    std::string output;
};
ProgramRun RunToEnd(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);
