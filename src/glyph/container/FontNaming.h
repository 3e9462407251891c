#pragma once

#include <QString>

namespace qm {

// The longest PostScript font name the name table allows (name ID 6).
inline constexpr int kMaxPostScriptFontNameLength = 63;

// The family name of a font that has none.
inline const QString kDefaultFontFamily = QStringLiteral("Font");

// The PostScript form of a family and style that is never empty and never longer
// than name ID 6 allows. A family without any ASCII letter or digit would lose
// all its characters (or keep only substitutes), so it is replaced by "Font"
// and eight hexadecimal digits of the family's hash: two such families still
// get different names.
QString FontPostScriptName(const QString& aFamily, const QString& aStyle);

// "January" .. "December"; version strings are read by programs and people in
// any locale, so they never follow the user's language.
QString EnglishMonthName(int aMonth);

}  // namespace qm
