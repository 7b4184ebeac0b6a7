#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/unique_fd.h"

// A program run by a test, its standard output and error read through pipes. Every wait is
// bounded; a child still running when the object goes is killed.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads its output until `text` is in it; false when the time ran out or the output ended.
    bool ReadOutputUntil(std::string_view text, std::chrono::milliseconds timeout);
    // Reads all it writes until it ends; its exit status, or -1 when it did not end in time.
    int Wait(std::chrono::milliseconds timeout);

    pid_t Pid() const { return pid_; }
    const std::string& Output() const { return out_; }
    const std::string& Errors() const { return err_; }

private:
    // Reads what is ready within `timeoutMs`; false when nothing more will come.
    bool ReadSome(int timeoutMs);

    pid_t pid_ = -1;
    platform::UniqueFd outFd_, errFd_, pidFd_;
    std::string out_, err_;
};

struct ProgramResult {
    int status;
    std::string output;
    std::string errors;
};

// Runs a program to its end (60 s at most).
ProgramResult RunProgram(const std::vector<std::string>& argv);
