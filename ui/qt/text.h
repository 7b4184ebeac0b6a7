#pragma once
#include <QString>
#include <string>
#include <string_view>

// The form's text is bytes, as file and device names are on Linux; Qt's is UTF-16. Bytes that
// form UTF-8 read as their characters. Every other byte B, 0x80 to 0xFF, is carried through Qt as
// the lone surrogate U+DC00 + B and turns back into B, so a name goes from tarvel.ini through the
// window to open() byte for byte, whatever its encoding.
namespace qtui {

QString ToQt(std::string_view bytes);

// Characters as UTF-8, each carried byte as itself. A surrogate that carries no byte (Qt never
// makes one from typing) cannot be told in UTF-8 and becomes U+FFFD.
std::string FromQt(const QString& text);

}  // namespace qtui
