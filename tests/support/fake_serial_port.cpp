#include "support/fake_serial_port.h"

#include <algorithm>
#include <new>

using platform::SysError;

SysError FakeSerialPort::Open(std::string_view name) {
    return Step("Open " + std::string(name));
}

SysError FakeSerialPort::GetState(platform::PortDcb& dcb) {
    dcb = script_.stateFromPort;
    return Step("GetState");
}

SysError FakeSerialPort::SetState(const platform::PortDcb& dcb) {
    script_.stateSet = dcb;
    return Step("SetState");
}

SysError FakeSerialPort::SetupQueues(std::uint32_t rx, std::uint32_t tx) {
    return Step("SetupQueues " + std::to_string(rx) + " " + std::to_string(tx));
}

SysError FakeSerialPort::SetTimeouts(const platform::PortTimeouts& t) {
    script_.timeouts = t;
    return Step("SetTimeouts");
}

SysError FakeSerialPort::Read(std::span<std::uint8_t> buffer, std::uint32_t& n) {
    script_.calls.push_back("Read " + std::to_string(buffer.size()));
    n = 0;
    if (script_.reads.empty()) {
        if (script_.readRunsOutOfMemory) throw std::bad_alloc();
        return 0;
    }
    auto [bytes, error] = script_.reads.front();
    script_.reads.pop_front();
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    n = static_cast<std::uint32_t>(bytes.size());
    return error;
}

SysError FakeSerialPort::Step(const std::string& name) {
    script_.calls.push_back(name);
    return !script_.failAt.empty() && name.starts_with(script_.failAt) ? script_.failWith : 0;
}
