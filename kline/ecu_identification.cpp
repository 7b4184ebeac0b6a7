#include "kline/ecu_identification.h"

#include <array>

namespace kline::ecu_identification {
namespace {

constexpr auto kOptions = std::to_array<NamedCode>({
    {0x80, "ECUIdentificationDataTable"},
    {0x81, "ECUIdentificationScalingTable"},
    {0x86, "DCSECUIdentification"},
    {0x87, "vehicleManufacturerSparePartNumber"},
    {0x88, "vehicleManufacturerECUSoftwareNumber"},
    {0x89, "vehicleManufacturerECUSoftwareVersionNumber"},
    {0x8A, "systemSupplier"},
    {0x8B, "ECUManufacturingDate"},
    {0x8C, "ECUSerialNumber"},
    {0x90, "VIN"},
    {0x91, "vehicleManufacturerECUHardwareNumber"},
    {0x92, "systemSupplierECUHardwareNumber"},
    {0x93, "systemSupplierECUHardwareVersionNumber"},
    {0x94, "systemSupplierECUSoftwareNumber"},
    {0x95, "systemSupplierECUSoftwareVersionNumber"},
    {0x96, "exhaustRegulationOrTypeApprovalNumber"},
    {0x97, "systemNameOrEngineType"},
    {0x98, "repairShopCodeOrTesterSerialNumber"},
    {0x99, "programmingDate"},
    {0x9A, "ECUCodeFingerprint"},
    {0x9B, "ECUDataFingerprint"},
    {0x9C, "ECUCodeSoftwareIdentification"},
    {0x9D, "ECUDataSoftwareIdentification"},
    {0x9E, "ECUBootSoftwareIdentification"},
    {0x9F, "ECUBootFingerprint"},
});
static_assert(AscendingBy(kOptions, &NamedCode::code));

}  // namespace

std::span<const NamedCode> Options() {
    return kOptions;
}

std::string_view OptionName(std::uint8_t option) {
    return NameIn(kOptions, option);
}

}  // namespace kline::ecu_identification
