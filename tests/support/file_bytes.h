#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

// A file's whole content as bytes, as tests write and check it; empty when there is no file.
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
