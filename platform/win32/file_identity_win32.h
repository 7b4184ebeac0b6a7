#pragma once
#include <windows.h>

#include "platform/file_identity.h"

namespace platform {

// A file's identity as Windows gives it: the volume and the file's index on it.
inline FileIdentity IdentityFromInformation(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{info.dwVolumeSerialNumber,
                        static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

}  // namespace platform
