#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/unique_fd.h"

// A program run by a test, in a process group of its own, with pipes on its standard input,
// output and error. Every wait is bounded; a child still running when the object goes is
// killed with its whole group. What it started and left running after it ended (a Wine
// session's services) is left alone.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its output; nullopt when the output ended or `timeout` passed first.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Reads its output until `text` is in it; false when the time ran out or the output ended.
    bool ReadOutputUntil(std::string_view text, std::chrono::milliseconds timeout);
    // Ends its standard input.
    void CloseInput() { inFd_.reset(); }
    // Its exit status once it has ended, reading its output meanwhile; -1 when it did not end in
    // time. Its end is waited for, not the end of its output: a program it started may hold
    // that open.
    int Wait(std::chrono::milliseconds timeout);

    pid_t Pid() const { return pid_; }
    const std::string& Output() const { return out_; }
    const std::string& Errors() const { return err_; }

  private:
    // Reads what is ready within `timeoutMs`, or until the child ends when `untilEnd`; false
    // when nothing more will come.
    bool ReadSome(int timeoutMs, bool untilEnd = false);

    pid_t pid_ = -1;
    platform::UniqueFd inFd_, outFd_, errFd_, pidFd_;
    std::string out_, err_;
    std::size_t linesTaken_ = 0;  // how much of out_ ReadLine has handed out
};

struct ProgramResult {
    int status;
    std::string output;
    std::string errors;
};

// Runs a program to its end; status -1 when it did not end within `timeout`.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));
