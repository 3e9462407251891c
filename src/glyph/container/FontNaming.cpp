/*
 * Makes a PostScript font name of limited length from a family and a style, and gives English
 * month names from a fixed table. The family is tested for a usable ASCII character first, and
 * only the finished name is cut to length.
 */
#include "glyph/container/FontNaming.h"

#include <array>

#include "core/NameHash.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

bool HasAsciiLetterOrDigit(const QString& aText) {
    for (QChar c : aText) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) return true;
    }
    return false;
}

}  // namespace

QString FontPostScriptName(const QString& aFamily, const QString& aStyle) {
    // The blank test looks at the family as given: "---" becomes "Font" plus eight hash digits,
    // while a single space gives plain "Font".
    QString family = aFamily;
    if (!HasAsciiLetterOrDigit(RemoveHyphens(aFamily)))
        family = Trim(aFamily).isEmpty()
                     ? kDefaultFontFamily
                     : kDefaultFontFamily + UIntToHex(TNameEqComp::GetHashCode(aFamily), 8);
    return MakePostScriptFontName(family, aStyle).left(kMaxPostScriptFontNameLength);
}

QString EnglishMonthName(int aMonth) {
    static const std::array<const char*, 12> names = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    // 1 gives "January"; 0 and 13 give an empty string.
    if (aMonth < 1 || aMonth > 12) return QString();
    return QString::fromLatin1(names[size_t(aMonth - 1)]);
}

}  // namespace qm
