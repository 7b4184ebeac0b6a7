#pragma once
#include "decode/message.h"

namespace decode {

// Names and values of the messages of the protocols beyond ISO: the block title of a KW1281
// block and what its identification, fault and group answers hold (its framer has noted the
// counter and the complements); a DS2 message's module, command or status; a Honda message's
// command and table.
void AnnotateKw1281(Message& message);
void AnnotateDs2(Message& message);
void AnnotateHonda(Message& message);

}  // namespace decode
