#include "kline/sae_j1979.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/hex_text.h"

namespace kline::j1979 {
namespace {

constexpr auto kModes = std::to_array<NamedCode>({
    {0x01, "ShowCurrentData"},
    {0x02, "ShowFreezeFrameData"},
    {0x03, "ShowStoredTroubleCodes"},
    {0x04, "ClearTroubleCodes"},
    {0x05, "OxygenSensorTestResults"},
    {0x06, "OnBoardMonitoringTestResults"},
    {0x07, "ShowPendingTroubleCodes"},
    {0x08, "ControlOnBoardSystem"},
    {0x09, "RequestVehicleInformation"},
    {0x0A, "ShowPermanentTroubleCodes"},
});
static_assert(AscendingBy(kModes, &NamedCode::code));

constexpr double kPercent = 100.0 / 255.0;

constexpr auto kPids = std::to_array<Pid>({
    {0x00, "PIDs supported 01-20", 4, Formula::Bitmap, 0, 1, 0, ""},
    {0x01, "monitor status since DTCs cleared", 4, Formula::Raw, 0, 1, 0, ""},
    {0x02, "DTC that caused freeze frame", 2, Formula::Raw, 0, 1, 0, ""},
    {0x03, "fuel system status", 2, Formula::Raw, 0, 1, 0, ""},
    {0x04, "calculated engine load", 1, Formula::Linear, kPercent, 1, 0, "%"},
    {0x05, "engine coolant temperature", 1, Formula::Linear, 1, 1, -40, "°C"},
    {0x06, "short term fuel trim bank 1", 1, Formula::Linear, 100, 128, -100, "%"},
    {0x07, "long term fuel trim bank 1", 1, Formula::Linear, 100, 128, -100, "%"},
    {0x08, "short term fuel trim bank 2", 1, Formula::Linear, 100, 128, -100, "%"},
    {0x09, "long term fuel trim bank 2", 1, Formula::Linear, 100, 128, -100, "%"},
    {0x0A, "fuel pressure", 1, Formula::Linear, 3, 1, 0, "kPa"},
    {0x0B, "intake manifold absolute pressure", 1, Formula::Linear, 1, 1, 0, "kPa"},
    {0x0C, "engine speed", 2, Formula::Linear, 1, 4, 0, "rpm"},
    {0x0D, "vehicle speed", 1, Formula::Linear, 1, 1, 0, "km/h"},
    {0x0E, "timing advance", 1, Formula::Linear, 1, 2, -64, "° before TDC"},
    {0x0F, "intake air temperature", 1, Formula::Linear, 1, 1, -40, "°C"},
    {0x10, "mass air flow rate", 2, Formula::Linear, 1, 100, 0, "g/s"},
    {0x11, "throttle position", 1, Formula::Linear, kPercent, 1, 0, "%"},
    {0x12, "commanded secondary air status", 1, Formula::Raw, 0, 1, 0, ""},
    {0x13, "oxygen sensors present", 1, Formula::Raw, 0, 1, 0, ""},
    {0x14, "oxygen sensor 1 voltage", 2, Formula::Raw, 0, 1, 0, ""},
    {0x15, "oxygen sensor 2 voltage", 2, Formula::Raw, 0, 1, 0, ""},
    {0x1C, "OBD standards", 1, Formula::Raw, 0, 1, 0, ""},
    {0x1F, "run time since engine start", 2, Formula::Linear, 1, 1, 0, "s"},
    {0x20, "PIDs supported 21-40", 4, Formula::Bitmap, 0, 1, 0, ""},
    {0x21, "distance with MIL on", 2, Formula::Linear, 1, 1, 0, "km"},
    {0x2C, "commanded EGR", 1, Formula::Linear, kPercent, 1, 0, "%"},
    {0x2F, "fuel tank level", 1, Formula::Linear, kPercent, 1, 0, "%"},
    {0x30, "warm-ups since codes cleared", 1, Formula::Linear, 1, 1, 0, ""},
    {0x31, "distance since codes cleared", 2, Formula::Linear, 1, 1, 0, "km"},
    {0x33, "barometric pressure", 1, Formula::Linear, 1, 1, 0, "kPa"},
    {0x40, "PIDs supported 41-60", 4, Formula::Bitmap, 0, 1, 0, ""},
    {0x42, "control module voltage", 2, Formula::Linear, 1, 1000, 0, "V"},
    {0x43, "absolute load", 2, Formula::Linear, 100, 255, 0, "%"},
    {0x45, "relative throttle position", 1, Formula::Linear, kPercent, 1, 0, "%"},
    {0x46, "ambient air temperature", 1, Formula::Linear, 1, 1, -40, "°C"},
    {0x49, "accelerator pedal position D", 1, Formula::Linear, kPercent, 1, 0, "%"},
    {0x4D, "time run with MIL on", 2, Formula::Linear, 1, 1, 0, "min"},
    {0x51, "fuel type", 1, Formula::Raw, 0, 1, 0, ""},
    {0x5C, "engine oil temperature", 1, Formula::Linear, 1, 1, -40, "°C"},
    {0x60, "PIDs supported 61-80", 4, Formula::Bitmap, 0, 1, 0, ""},
    {0x80, "PIDs supported 81-A0", 4, Formula::Bitmap, 0, 1, 0, ""},
    {0xA0, "PIDs supported A1-C0", 4, Formula::Bitmap, 0, 1, 0, ""},
});
static_assert(AscendingBy(kPids, &Pid::id));

constexpr auto kInfoTypes = std::to_array<NamedCode>({
    {0x00, "supported infotypes"},
    {0x01, "VIN message count"},
    {0x02, "vehicle identification number"},
    {0x03, "calibration ID message count"},
    {0x04, "calibration ID"},
    {0x06, "calibration verification number"},
});
static_assert(AscendingBy(kInfoTypes, &NamedCode::code));

}  // namespace

std::span<const NamedCode> Modes() {
    return kModes;
}
std::string_view ModeName(std::uint8_t mode) {
    return NameIn(kModes, mode);
}
std::span<const Pid> Pids() {
    return kPids;
}

const Pid* FindPid(std::uint8_t id) {
    const auto it = std::lower_bound(kPids.begin(), kPids.end(), id,
                                     [](const Pid& row, std::uint8_t pid) { return row.id < pid; });
    return it != kPids.end() && it->id == id ? &*it : nullptr;
}

std::string DescribeValue(const Pid& pid, std::span<const std::uint8_t> data) {
    std::string text(pid.name);
    switch (pid.formula) {
        case Formula::Linear: {
            const double raw = pid.dataBytes == 2 ? data[0] * 256.0 + data[1] : data[0];
            char number[32];
            std::snprintf(number, sizeof number, " = %.6g", raw * pid.mul / pid.div + pid.add);
            text += number;
            if (!pid.unit.empty()) (text += ' ') += pid.unit;
            break;
        }
        case Formula::Bitmap: {
            // Bit 7 of the first byte stands for the PID after this one.
            text += ": ";
            bool any = false;
            for (unsigned bit = 0; bit < 32; ++bit) {
                if (!(data[bit / 8] & (0x80 >> (bit % 8)))) continue;
                if (any) text += ' ';
                platform::AppendHexByte(text, static_cast<std::uint8_t>(pid.id + bit + 1));
                any = true;
            }
            if (!any) text += "none";
            break;
        }
        case Formula::Raw:
            text += " =";
            for (std::size_t i = 0; i < pid.dataBytes; ++i) {
                text += ' ';
                platform::AppendHexByte(text, data[i]);
            }
            break;
    }
    return text;
}

std::string TroubleCode(std::uint8_t high, std::uint8_t low) {
    // The top two bits give the system: powertrain, chassis, body, network.
    constexpr char kSystems[] = "PCBU";
    std::string code(1, kSystems[high >> 6]);
    code += char('0' + ((high >> 4) & 3));
    code += platform::kHexDigits[high & 15];
    platform::AppendHexByte(code, low);
    return code;
}

std::string_view InfoTypeName(std::uint8_t infoType) {
    return NameIn(kInfoTypes, infoType);
}

}  // namespace kline::j1979
