#pragma once
#include <QString>
#include <string>
#include <string_view>

// The form's text is 8-bit text in the system's encoding; Qt's is UTF-16.
namespace qtui {

inline QString ToQt(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQt(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

}  // namespace qtui
