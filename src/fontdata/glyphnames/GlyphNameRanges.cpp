/*
 * Turns text with glyph name ranges into a flat list of names and writes such a list back in the
 * short form. ExpandGlyphNameRanges feeds the joined lines to TRangeTokenizer, asks DetectRange
 * whether the names around a "-" span a range, and hands the names spelled by TLoopInfo::NameOf to
 * TExpandedNames, which drops duplicates. CompressGlyphNameList goes the opposite way with the
 * same DetectRange and NameOf, so it writes a range only where NameOf spells exactly the names it
 * replaces.
 */
#include "fontdata/glyphnames/GlyphNameRanges.h"

#include <QSet>

#include "fontdata/glyphnames/ComplexGlyphName.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

constexpr qsizetype kMaxExpandedNames = 9999;

const char* const kDigitNames[10] = {"zero", "one", "two",   "three", "four",
                                     "five", "six", "seven", "eight", "nine"};

struct TSplitName {
    QString Prefix;
    QString Number;
    QString DotSuffix;  // from the first "." on, dot included
};

// The part before the first dot is cut at position aAt: "uni0041.alt" cut at 3 gives "uni", "0041"
// and ".alt". A name shorter than aAt ends up whole in Prefix, with an empty Number.
TSplitName SplitName(const QString& aName, qsizetype aAt) {
    TSplitName result;
    const qsizetype dot = aName.indexOf(QLatin1Char('.'));
    const QString rest = dot < 0 ? aName : aName.left(dot);
    if (dot >= 0) result.DotSuffix = aName.mid(dot);
    result.Prefix = rest.left(aAt);
    result.Number = rest.mid(aAt);
    return result;
}

// A hexadecimal range between two split names; both values on one side of the surrogates.
bool HexRange(const TSplitName& aFirst, const TSplitName& aLast, int32_t aMax, int32_t& a,
              int32_t& b) {
    if (aFirst.DotSuffix != aLast.DotSuffix) return false;
    if (!TryHexDigitsToInt(aFirst.Number, a) || !TryHexDigitsToInt(aLast.Number, b)) return false;
    if (a > b || b > aMax) return false;
    // A range may not cross the surrogates: D7FF to E000 is refused although both ends lie outside
    // them.
    return (a < 0xD800 && b < 0xD800) || (a > 0xDFFF && b > 0xDFFF);
}

bool PrefixedHexRange(const QString& aFirst, const QString& aLast, const QString& aPrefix,
                      TLoopInfo& aInfo) {
    const TSplitName first = SplitName(aFirst, aPrefix.size());
    const TSplitName last = SplitName(aLast, aPrefix.size());
    int32_t a = 0;
    int32_t b = 0;
    if (first.Prefix != aPrefix || !HexRange(first, last, 0x10FFFF, a, b)) return false;
    aInfo.vLoopType = ltHex;
    aInfo.vBefore = aPrefix;
    aInfo.vAfter = first.DotSuffix;
    // The last value sets one width for the whole range, at least four digits: $41 to $5A gets 4,
    // u1F600 to u1F64F gets 5.
    aInfo.vLength = std::max<int32_t>(4, QString::number(b, 16).size());
    aInfo.vFirst = a;
    aInfo.vLast = b;
    return true;
}

bool IsPlainNameChar(QChar aChar) {
    const char16_t u = aChar.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' ||
           u == '.' || u == '=' || u == '_';
}

// The tokenizer ends a bare name at "-" and turns "|" into "-", so a name with either must be
// quoted to be read back unchanged.
QString Quoted(const QString& aName) {
    if (!aName.isEmpty() && std::all_of(aName.begin(), aName.end(), IsPlainNameChar)) return aName;
    QString inner = aName;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

bool IsBlank(QChar aChar) {
    return aChar.unicode() <= ' ';
}

// Reads glyph names, quoted names and "-" operators from a text.
class TRangeTokenizer {
public:
    explicit TRangeTokenizer(const QString& aText) : fText(aText) {}

    // False at the end of the text. aToken is empty for an unclosed quote.
    bool Next(QString& aToken, bool& aIsOperator) {
        aToken.clear();
        aIsOperator = false;
        while (fPos < fText.size() && IsBlank(fText[fPos]))
            ++fPos;
        if (fPos >= fText.size()) return false;
        const QChar first = fText[fPos];
        if (first == QLatin1Char('"')) {
            const qsizetype close = fText.indexOf(QLatin1Char('"'), fPos + 1);
            if (close < 0) {
                ++fPos;  // the lone quote is dropped; reading goes on after it
                return true;
            }
            aToken = Trim(fText.mid(fPos + 1, close - fPos - 1));
            fPos = close + 1;
            return true;
        }
        // Only a bare hyphen is an operator; one inside quotes is part of the name.
        if (first == QLatin1Char('-')) {
            ++fPos;
            aToken = QStringLiteral("-");
            aIsOperator = true;
            return true;
        }
        const qsizetype start = fPos;
        while (fPos < fText.size() && !IsBlank(fText[fPos]) && fText[fPos] != QLatin1Char('-')) {
            ++fPos;
        }
        aToken = fText.mid(start, fPos - start);
        // "|" stands for a hyphen in a bare name, where a real one would end it: a|b is read as
        // the name a-b.
        aToken.replace(QLatin1Char('|'), QLatin1Char('-'));
        return true;
    }

private:
    QString fText;
    qsizetype fPos = 0;
};

// The emitted names with the keys that decide what counts as a duplicate.
class TExpandedNames {
public:
    explicit TExpandedNames(QStringList& aResult) : fResult(aResult) {}

    // The entry is stored as written, only trimmed; the key serves the duplicate test alone. The
    // first spelling met stays in the list and later ones are dropped.
    void Emit(const QString& aEntry) {
        const QString entry = Trim(aEntry);
        const QString key = NormalisedKey(entry);
        if (fKeys.contains(key)) return;
        fKeys.insert(key);
        fResult.append(entry);
    }
    // True from the 10000th name on, since it is asked after a name was added.
    bool Full() const { return fResult.size() > kMaxExpandedNames; }

private:
    // Names of one character count once: "A" and "uni0041" share the key "A".
    static QString NormalisedKey(const QString& aEntry) {
        QString key = aEntry;
        const qsizetype equals = key.indexOf(QLatin1Char('='));
        // Text from "=" on does not count, so "A=x" is a duplicate of "A".
        if (equals >= 0) key.truncate(equals);
        if (GlyphNames == nullptr) return key;
        TGlyphNameBaseSuffix parts;
        parts.FromGlyphName(key);
        const int32_t codepoint = GlyphNames->GetUnicodeValue(parts.GlyphNameWithoutSuffix());
        if (codepoint < 0) return key;
        QString normalised = GlyphNames->GetGlyphNameEx(codepoint);
        // The code point was looked up without the suffix. Unless it goes back on, a suffixed name
        // and its base name would share one key.
        if (!parts.SuffixHa.isEmpty()) normalised += QLatin1Char('.') + parts.SuffixHa;
        return normalised;
    }

    QStringList& fResult;
    QSet<QString> fKeys;
};

}  // namespace

void TLoopInfo::Init() {
    vLoopType = ltNone;
    vLength = 0;
    vFirst = -1;
    vLast = -1;
    vBefore.clear();
    vAfter.clear();
}

QString TLoopInfo::NameOf(int32_t aValue) const {
    QString text;
    switch (vLoopType) {
        case ltChar:
            text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&aValue), 1);
            break;
        case ltDigit:
            // The value is the character code of the digit, not the digit itself: 0x33 gives
            // "three".
            text = DigitName(QChar(aValue));
            break;
        case ltNumber:
            // Padding keeps the leading zeros of the ends: 08 to 10 gives 08, 09, 10.
            text = QString::number(aValue).rightJustified(vLength, QLatin1Char('0'));
            break;
        case ltHex:
            text = IntToHex(aValue, vLength);
            break;
        case ltNone:
            break;
    }
    return vBefore + text + vAfter;
}

// The hexadecimal forms are tried first, then single characters, plain numbers and digit words.
// Read aInfo only after a true result: a refused pair can leave vAfter set.
bool DetectRange(const QString& aFirst, const QString& aLast, TLoopInfo& aInfo) {
    aInfo.Init();
    if (aFirst.size() > 4 && aLast.size() > 4) {
        const TSplitName first = SplitName(aFirst, 3);
        const TSplitName last = SplitName(aLast, 3);
        int32_t a = 0;
        int32_t b = 0;
        if (first.Prefix == QLatin1String("uni") && last.Prefix == QLatin1String("uni") &&
            HexRange(first, last, 0xFFFF, a, b)) {
            aInfo.vLoopType = ltHex;
            aInfo.vBefore = QStringLiteral("uni");
            aInfo.vAfter = first.DotSuffix;
            aInfo.vLength = 4;
            aInfo.vFirst = a;
            aInfo.vLast = b;
            return true;
        }
        if (PrefixedHexRange(aFirst, aLast, QStringLiteral("u"), aInfo)) return true;
    }
    if (PrefixedHexRange(aFirst, aLast, QStringLiteral("$"), aInfo)) return true;
    if (PrefixedHexRange(aFirst, aLast, QStringLiteral("0x"), aInfo)) return true;
    aInfo.Init();

    TGlyphNameAndSuffix first;
    TGlyphNameAndSuffix last;
    first.FromGlyphName(aFirst);
    last.FromGlyphName(aLast);
    // NameOf puts one suffix on all names of the range, so both ends must share it: a.sc to c.sc
    // is a range, a.sc to c.alt is not.
    if (first.Suffix != last.Suffix || first.Name.isEmpty() || last.Name.isEmpty()) return false;
    aInfo.vAfter = first.Suffix;
    int32_t a = 0;
    int32_t b = 0;
    // One-digit numbers land here too: "1" to "9" runs over the characters 0x31 to 0x39 and gives
    // the same names.
    if (first.Name.size() == 1 && last.Name.size() == 1) {
        a = first.Name[0].unicode();
        b = last.Name[0].unicode();
        if (b < a) return false;
        aInfo.vLoopType = ltChar;
        aInfo.vLength = 1;
    } else if (first.Name.size() == last.Name.size() && TryStrToInt(first.Name, a) &&
               TryStrToInt(last.Name, b) && a >= 0 && a <= b) {
        aInfo.vLoopType = ltNumber;
        // Both ends have this many digits: 08 to 12 gets width 2. 8 to 12 differs in length, falls
        // through to the digit words and is refused there.
        aInfo.vLength = static_cast<int32_t>(first.Name.size());
    } else {
        a = DigitNameValue(first.Name);
        b = DigitNameValue(last.Name);
        if (a < 0 || b < 0 || a > b) return false;
        aInfo.vLoopType = ltDigit;
    }
    aInfo.vFirst = a;
    aInfo.vLast = b;
    return true;
}

bool ExpandGlyphNameRanges(const QStringList& aLines, QStringList& aResult) {
    aResult.clear();
    QString text = aLines.join(QLatin1Char('\n'));
    for (QChar& c : text) {
        if (c == QChar(8) || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
            c == QLatin1Char(',')) {
            c = QLatin1Char(' ');
        }
    }
    TExpandedNames names(aResult);
    TRangeTokenizer tokens(text);
    // The last name read waits here until the next token shows whether it starts a range. In "a-c
    // x" the "-" takes "a" as the first end; then "x" waits and is emitted after the loop.
    QString pending;
    QString token;
    bool isOperator = false;
    while (tokens.Next(token, isOperator)) {
        if (isOperator) {
            QString last;
            bool lastIsOperator = false;
            tokens.Next(last, lastIsOperator);
            TLoopInfo info;
            if (DetectRange(pending, last, info)) {
                for (int32_t v = info.vFirst; v <= info.vLast; ++v) {
                    names.Emit(info.NameOf(v));
                    if (names.Full()) return false;
                }
            } else {
                // Not a range, so the parts are joined again: foo-bar comes out as one hyphenated
                // name without needing quotes.
                names.Emit(pending + QLatin1Char('-') + last);
            }
            pending.clear();
        } else if (!token.isEmpty()) {
            if (!pending.isEmpty()) {
                names.Emit(pending);
                if (names.Full()) return false;
            }
            pending = token;
        }
    }
    if (!pending.isEmpty()) names.Emit(pending);
    return true;
}

QString CompressGlyphNameList(const QStringList& aList) {
    QString result;
    qsizetype i = 0;
    while (i < aList.size()) {
        if (i > 0) result += QLatin1Char(' ');
        qsizetype runEnd = -1;
        TLoopInfo previous;
        // Starting two places on makes three names the shortest run. The values must lie as far
        // apart as the positions: in a, b, c, x the "c" fits with 2 against 2, "x" fails with 23
        // against 3, and the result is "a-c x".
        for (qsizetype j = i + 2; j < aList.size(); ++j) {
            TLoopInfo info;
            if (!DetectRange(aList[i], aList[j], info) || info.vLast - info.vFirst != j - i) break;
            // A range written like the previous one already reproduced the names before j.
            const bool sameForm = runEnd >= 0 && info.vLoopType == previous.vLoopType &&
                                  info.vLength == previous.vLength &&
                                  info.vBefore == previous.vBefore &&
                                  info.vAfter == previous.vAfter && info.vFirst == previous.vFirst;
            // Fitting ends are not enough: in a, q, c they fit, but NameOf gives "b" for the
            // middle. A change of width shows here too: uFFFE, uFFFF, u10000 would need width 5,
            // which spells the first name u0FFFE.
            bool reproduced = true;
            for (qsizetype k = sameForm ? j - i : 0; k <= j - i && reproduced; ++k) {
                reproduced = aList[i + k] == info.NameOf(info.vFirst + static_cast<int32_t>(k));
            }
            if (!reproduced) break;
            runEnd = j;
            previous = info;
        }
        if (runEnd >= 0) {
            result += Quoted(aList[i]) + QLatin1Char('-') + Quoted(aList[runEnd]);
            i = runEnd + 1;
        } else {
            result += Quoted(aList[i]);
            ++i;
        }
    }
    return result;
}

QString DigitName(QChar aChar) {
    const char16_t u = aChar.unicode();
    return u >= '0' && u <= '9' ? QString::fromLatin1(kDigitNames[u - '0']) : QString();
}

// Gives the character code, 48 to 57, which DigitName turns back into the word. The match is exact
// in case; other text gives -1.
int32_t DigitNameValue(const QString& aName) {
    for (int i = 0; i < 10; ++i) {
        if (aName == QLatin1String(kDigitNames[i])) return '0' + i;
    }
    return -1;
}

}  // namespace qm
