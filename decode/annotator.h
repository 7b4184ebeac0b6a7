#pragma once
#include "decode/message.h"

namespace decode {

// Fills in what a framed message says: its direction (from the addresses, tester addresses being
// F0 to FD; from the service identifier where there are none), addresses, service by name
// (ISO 14230-3, or the SAE J1979 mode), negative response code, and notes on its parameters:
// key bytes, identifiers, PID values, trouble codes.
void Annotate(Message& message);

}  // namespace decode
