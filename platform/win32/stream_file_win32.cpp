#include <windows.h>

#include "platform/stream_file.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/write_all.h"

namespace platform {
namespace {

class Win32StreamFile final : public StreamFile {
  public:
    explicit Win32StreamFile(UniqueHandle handle) : handle_(std::move(handle)) {}
    SysError Write(std::string_view bytes) override {
        // WriteFile keeps nothing in the process: once it returns, the block is the system's,
        // and TerminateProcess (how Wireshark ends a capture here) cannot cut it.
        return WriteAll(handle_.get(), bytes);
    }

  private:
    UniqueHandle handle_;
};

}  // namespace

std::unique_ptr<StreamFile> OpenStreamFile(const std::string& path, SysError& error) {
    // Wireshark's named pipe exists already and must be opened as it is; any other name is a
    // file to write.
    const bool pipe = path.rfind("\\\\.\\pipe\\", 0) == 0;
    UniqueHandle handle(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      pipe ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
    if (!handle) {
        error = ::GetLastError();
        return nullptr;
    }
    error = 0;
    return std::make_unique<Win32StreamFile>(std::move(handle));
}

}  // namespace platform
