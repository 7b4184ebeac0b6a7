#include "kline/iso14230_3.h"

#include <array>

namespace kline::iso14230_3 {
namespace {

constexpr auto kServices = std::to_array<NamedCode>({
    {0x10, "StartDiagnosticSession"},
    {0x11, "ECUReset"},
    {0x12, "ReadFreezeFrameData"},
    {0x13, "ReadDiagnosticTroubleCodes"},
    {0x14, "ClearDiagnosticInformation"},
    {0x17, "ReadStatusOfDiagnosticTroubleCodes"},
    {0x18, "ReadDiagnosticTroubleCodesByStatus"},
    {0x1A, "ReadECUIdentification"},
    {0x20, "StopDiagnosticSession"},
    {0x21, "ReadDataByLocalIdentifier"},
    {0x22, "ReadDataByCommonIdentifier"},
    {0x23, "ReadMemoryByAddress"},
    {0x25, "StopRepeatedDataTransmission"},
    {0x26, "SetDataRates"},
    {0x27, "SecurityAccess"},
    {0x2C, "DynamicallyDefineLocalIdentifier"},
    {0x2E, "WriteDataByCommonIdentifier"},
    {0x2F, "InputOutputControlByCommonIdentifier"},
    {0x30, "InputOutputControlByLocalIdentifier"},
    {0x31, "StartRoutineByLocalIdentifier"},
    {0x32, "StopRoutineByLocalIdentifier"},
    {0x33, "RequestRoutineResultsByLocalIdentifier"},
    {0x34, "RequestDownload"},
    {0x35, "RequestUpload"},
    {0x36, "TransferData"},
    {0x37, "RequestTransferExit"},
    {0x38, "StartRoutineByAddress"},
    {0x39, "StopRoutineByAddress"},
    {0x3A, "RequestRoutineResultsByAddress"},
    {0x3B, "WriteDataByLocalIdentifier"},
    {0x3D, "WriteMemoryByAddress"},
    {0x3E, "TesterPresent"},
    {0x80, "EscCode"},
    {0x81, "StartCommunication"},
    {0x82, "StopCommunication"},
    {0x83, "AccessTimingParameters"},
    {0x84, "SecuredDataTransmission"},
    {0x85, "ControlDTCSetting"},
    {0x86, "ResponseOnEvent"},
});
static_assert(AscendingBy(kServices, &NamedCode::code));

constexpr auto kResponseCodes = std::to_array<NamedCode>({
    {0x10, "generalReject"},
    {0x11, "serviceNotSupported"},
    {0x12, "subFunctionNotSupported-invalidFormat"},
    {0x21, "busyRepeatRequest"},
    {0x22, "conditionsNotCorrect-requestSequenceError"},
    {0x23, "routineNotComplete"},
    {0x31, "requestOutOfRange"},
    {0x33, "securityAccessDenied"},
    {0x35, "invalidKey"},
    {0x36, "exceedNumberOfAttempts"},
    {0x37, "requiredTimeDelayNotExpired"},
    {0x40, "downloadNotAccepted"},
    {0x41, "improperDownloadType"},
    {0x42, "canNotDownloadToSpecifiedAddress"},
    {0x43, "canNotDownloadNumberOfBytesRequested"},
    {0x50, "uploadNotAccepted"},
    {0x51, "improperUploadType"},
    {0x52, "canNotUploadFromSpecifiedAddress"},
    {0x53, "canNotUploadNumberOfBytesRequested"},
    {0x71, "transferSuspended"},
    {0x72, "transferAborted"},
    {0x74, "illegalAddressInBlockTransfer"},
    {0x75, "illegalByteCountInBlockTransfer"},
    {0x76, "illegalBlockTransferType"},
    {0x77, "blockTransferDataChecksumError"},
    {0x78, "requestCorrectlyReceived-ResponsePending"},
    {0x79, "incorrectByteCountDuringBlockTransfer"},
    {0x80, "serviceNotSupportedInActiveDiagnosticMode"},
    {0x9A, "manufacturerSpecific"},
});
static_assert(AscendingBy(kResponseCodes, &NamedCode::code));

}  // namespace

std::span<const NamedCode> Services() {
    return kServices;
}
std::span<const NamedCode> ResponseCodes() {
    return kResponseCodes;
}

std::string_view ServiceName(std::uint8_t requestId) {
    return NameIn(kServices, requestId);
}

std::string_view ResponseCodeName(std::uint8_t code) {
    // 9A..FE belong to the vehicle manufacturer.
    if (code > 0x9A && code < 0xFF) return "manufacturerSpecific";
    return NameIn(kResponseCodes, code);
}

}  // namespace kline::iso14230_3
