#pragma once

#include <QString>
#include <cstdint>

namespace qm {

// The strings every CFF font knows without storing them: string IDs 0 to 390.
// An ID of 391 or more names an entry of the font's own String INDEX.
constexpr int32_t kCFFStandardStringCount = 391;
extern const char* const kCFFStandardStrings[kCFFStandardStringCount];

// The string ID of a standard string (case-sensitive); -1 when it is none.
int32_t CFFStandardStringSID(const QString& aText);

}  // namespace qm
