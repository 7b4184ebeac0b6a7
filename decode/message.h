#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace decode {

// What a run of bytes on the line turned out to be.
enum class MessageKind : std::uint8_t {
    Iso14230,                 // format byte, [addresses], [length], data, checksum
    Iso9141,                  // three-byte header (ISO 14230 exception mode too), data, checksum
    FastInit,                 // the fast-init wake-up pulse, read by a UART as a 00
    FiveBaudAddress,          // the address the tester sent at 5 baud
    FiveBaudSync,             // 55 and the two key bytes
    FiveBaudInvertedKey,      // the tester's inverted second key byte
    FiveBaudInvertedAddress,  // the ECU's inverted address
    Raw,                      // bytes that fit no layout, shown as they are
    Kw1281,                   // a KW1281 block with the receiver's complements
    Ds2,                      // a BMW DS2 message: address, length, data, XOR
    Honda,                    // a Honda message: kind, length, data, checksum
};

inline constexpr MessageKind kLastKind = MessageKind::Honda;

// A step of a wake-up or 5-baud init rather than a message.
constexpr bool IsInitKind(MessageKind kind) {
    return kind >= MessageKind::FastInit && kind <= MessageKind::FiveBaudInvertedAddress;
}

enum class Direction : std::uint8_t { Unknown, TesterToEcu, EcuToTester };

// One message as found on the line, then annotated and timed. `bytes` and the texts that are
// views stay valid only while the message is being handed on.
struct Message {
    // Framing.
    MessageKind kind = MessageKind::Raw;
    std::span<const std::uint8_t> bytes;
    double startMs = 0;            // start of the first byte's start bit, on the log's offset scale
    double endMs = 0;              // end of the last byte
    std::uint64_t lineNumber = 0;  // the log line holding the first byte
    bool joined = false;           // its bytes came from more than one log line (the gap cut it)
    bool split = false;            // its log line held other bytes too (the gap merged it)
    bool hasChecksum = false;
    bool checksumOk = false;
    std::uint16_t headerLength = 0;  // data starts here
    std::uint16_t dataLength = 0;
    std::string_view framingNote;         // why bytes are raw
    std::span<const std::uint8_t> block;  // KW1281: the block without the complements

    // Annotation.
    Direction direction = Direction::Unknown;
    int source = -1;  // address, -1 when the message carries none
    int target = -1;
    int service = -1;  // first data byte
    std::string name;  // service (or init step) by name
    std::string notes;
    int negativeCode = -1;  // response code of a negative response
    bool responsePending = false;

    // Timing: P2 for an answer (from its request, or the answer before it), P3 for a request
    // (from the last answer); negative when not measured.
    double responseTimeMs = -1;
    double pauseBeforeMs = -1;
    bool outsideWindow = false;

    // Back to a fresh message, keeping the texts' storage.
    void Clear() {
        std::string keptName = std::move(name), keptNotes = std::move(notes);
        *this = Message{};
        name = std::move(keptName);
        notes = std::move(keptNotes);
        name.clear();
        notes.clear();
    }

    std::span<const std::uint8_t> Data() const { return bytes.subspan(headerLength, dataLength); }
    // An ISO 14230 or ISO 9141-2 message: format or header, data, checksum.
    bool IsFramed() const { return kind == MessageKind::Iso14230 || kind == MessageKind::Iso9141; }
    bool IsInitStep() const { return IsInitKind(kind); }
    // Shown as a failure: a bad checksum, a negative answer (other than "pending"), bytes that
    // fit nothing, or timing outside the standard's window.
    bool Failed() const {
        return (hasChecksum && !checksumOk) || (negativeCode >= 0 && !responsePending) ||
               kind == MessageKind::Raw || outsideWindow;
    }
};

// Where decoded messages go.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void OnMessage(const Message& message) = 0;
    // A capture begins: `epochMicros` (since 1970, UTC; 0 when the log's name does not tell) is
    // the moment of the log offset `originMs`.
    virtual void OnCaptureStart(std::int64_t epochMicros, double originMs) {
        (void)epochMicros;
        (void)originMs;
    }
};

std::string_view KindName(MessageKind kind);          // "ISO 14230", "fast init wake-up", ...
std::string_view ProtocolName(MessageKind kind);      // "ISO14230", "KW1281", "init", "raw", ...
std::string_view DirectionName(Direction direction);  // "tester>ECU", "ECU>tester", "?"

}  // namespace decode
