/*
 * Takes glyph names apart into base, script and suffixes and puts them together again.
 * TComplexGlyphName is the editable form: its constructor fills the lists, the editing methods
 * change them, and GlyphName() rebuilds the text through TGlyphNameBaseSuffix::ToGlyphName, while
 * Name() keeps the trimmed original. TGlyphNameBaseSuffix keeps the suffixes as one string and
 * splits in a single pass. Expanding ligatures and changing case go through code points and the
 * glyph name lists; the upper-case step also needs UnicodeNames to be set.
 */
#include "fontdata/glyphnames/ComplexGlyphName.h"

#include <QList>
#include <algorithm>

#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "rtl/StrUtils.h"

namespace qm {

// The whole suffix has to match. TComplexGlyphName compares with case, TGlyphNameBaseSuffix
// without.
bool IsCapSuffix(const QString& aSuffix, Qt::CaseSensitivity aCase) {
    for (const char* cap : {"c2sc", "smcp", "c2pc", "pcap", "pc", "sc"})
        if (aSuffix.compare(QLatin1String(cap), aCase) == 0) return true;
    return false;
}

TComplexGlyphName::TComplexGlyphName(const QString& aGlyphName) : fName(Trim(aGlyphName)) {
    // A private name keeps empty lists, so methods that need a ligature part return False or an
    // empty string.
    if (fName.startsWith(QLatin1Char('_'))) return;
    QString rest = fName;
    QString suffixes;
    if (SplitAtFirst(fName, QStringLiteral("."), rest, suffixes)) {
        fSuffixes = suffixes.split(QLatin1Char('.'));
    }
    QString ligature = rest;
    // Only the text before the first dot is searched, so a hyphen inside a suffix does not start a
    // script.
    SplitAtFirst(rest, QStringLiteral("-"), ligature, fScript);
    SetBase(ligature);
}

void TComplexGlyphName::SetBase(const QString& aBase) {
    fLigatureParts.clear();
    // Splitting an empty string would give one empty part, and the isEmpty() tests on the parts
    // would then fail to see a missing base.
    if (!aBase.isEmpty()) fLigatureParts = aBase.split(QLatin1Char('_'));
}

// Adding "i-latn.sc.alt" to "f.sc" gives "f_i-latn.sc.alt": the shared suffix is kept once and the
// script is taken over. Parts are not compared, so adding "f" to "f" gives "f_f".
bool TComplexGlyphName::AddGlyph(const QString& aName) {
    const TComplexGlyphName other(aName);
    // Checked before anything is changed, so a refused merge leaves this name as it was.
    if (!other.fScript.isEmpty() && !fScript.isEmpty() && other.fScript != fScript) return false;
    if (fScript.isEmpty()) fScript = other.fScript;
    for (const QString& suffix : other.fSuffixes)
        if (!fSuffixes.contains(suffix)) fSuffixes << suffix;
    fLigatureParts += other.fLigatureParts;
    return true;
}

QString TComplexGlyphName::GlyphName() const {
    // The stored text wins here, so edits to the parts of a private name do not show in the
    // result.
    if (fName.startsWith(QLatin1Char('_'))) return fName;
    return TGlyphNameBaseSuffix::ToGlyphName(Base(), fScript, SuffixText());
}

QString TComplexGlyphName::GlyphNameWithoutSuffix() const {
    if (fName.startsWith(QLatin1Char('_'))) return fName;
    return TGlyphNameBaseSuffix::ToGlyphName(Base(), fScript, QString());
}

QString TComplexGlyphName::GlyphNameWithoutLastSuffix() const {
    if (fName.startsWith(QLatin1Char('_'))) return fName;
    // The lower limit of 0 matters because mid() takes a length of -1 as everything to the end.
    return TGlyphNameBaseSuffix::ToGlyphName(
        Base(), fScript, fSuffixes.mid(0, std::max<qsizetype>(fSuffixes.size() - 1, 0)).join('.'));
}

QString TComplexGlyphName::LigatureWithoutSuffix(int aIndex) const {
    if (aIndex < 0 || aIndex >= fLigatureParts.size()) return QString();
    return TGlyphNameBaseSuffix::ToGlyphName(fLigatureParts[aIndex], fScript, QString());
}

// For "f_i-latn.sc", index 1 gives "i-latn.sc". An index out of range gives an empty string and
// raises nothing.
QString TComplexGlyphName::LigatureWithSuffix(int aIndex) const {
    if (aIndex < 0 || aIndex >= fLigatureParts.size()) return QString();
    return TGlyphNameBaseSuffix::ToGlyphName(fLigatureParts[aIndex], fScript, SuffixText());
}

bool TComplexGlyphName::HasCapSuffix() const {
    return std::any_of(fSuffixes.begin(), fSuffixes.end(), [](const QString& suffix) {
        return IsCapSuffix(suffix, Qt::CaseSensitive);
    });
}

bool TComplexGlyphName::LastSuffixEquals(const QString& aSuffix) const {
    const qsizetype index = fSuffixes.indexOf(aSuffix);
    return index >= 0 && index == fSuffixes.size() - 1;
}

// Removes only the first occurrence: taking "alt" from "a.alt.sc.alt" leaves "a.sc.alt".
bool TComplexGlyphName::RemoveSuffix(const QString& aSuffix) {
    const qsizetype index = fSuffixes.indexOf(aSuffix);
    if (index < 0) return false;
    fSuffixes.removeAt(index);
    return true;
}

void TComplexGlyphName::RemoveLastSuffix() {
    if (!fSuffixes.isEmpty()) fSuffixes.removeLast();
}

bool TComplexGlyphName::TrimSuffixes(const QString& aSuffix) {
    const qsizetype index = fSuffixes.indexOf(aSuffix);
    if (index < 0) return false;
    // Cutting "a.sc.alt.ss01" at "alt" leaves "a.sc".
    fSuffixes = fSuffixes.mid(0, index);
    return true;
}

bool TComplexGlyphName::BaseRemoveTail(const QString& aPart) {
    if (fLigatureParts.size() != 1) return false;
    QString& part = fLigatureParts[0];
    // The length test keeps the part from becoming empty: "acutecomb" without "comb" is "acute",
    // but "comb" itself is refused.
    if (part.size() <= aPart.size() || !part.endsWith(aPart)) return false;
    part.chop(aPart.size());
    return true;
}

void TComplexGlyphName::ReverseLigatures() {
    std::reverse(fLigatureParts.begin(), fLigatureParts.end());
}

// Works in two passes: all names are collected first, so a part that cannot be resolved returns
// False with the object unchanged.
bool TComplexGlyphName::ExpandLigatures() {
    if (fLigatureParts.isEmpty()) return false;
    QStringList names;
    for (int i = 0; i < fLigatureParts.size(); ++i) {
        QList<int32_t> codepoints;
        if (!GlyphNameToCodepoints(LigatureWithoutSuffix(i), codepoints) || codepoints.isEmpty())
            return false;
        for (int32_t codepoint : codepoints) {
            const QString name = DefaultGlyphName(codepoint);
            if (name.isEmpty()) return false;
            names << name;
        }
    }
    fLigatureParts.clear();
    // The old script was already used in the lookup of each part, so the new names bring their own
    // and the first one found is kept.
    fScript.clear();
    for (const QString& name : names) {
        const TComplexGlyphName converted(name);
        fLigatureParts += converted.fLigatureParts;
        if (fScript.isEmpty()) fScript = converted.fScript;
        // Suffixes of the new names go after the existing ones, without the duplicate check that
        // AddGlyph makes.
        fSuffixes += converted.fSuffixes;
    }
    return true;
}

bool TComplexGlyphName::ToUpperCase() {
    if (fLigatureParts.isEmpty() || UnicodeNames == nullptr) return false;
    const int32_t codepoint = GlyphNameToCodepoint(LigatureWithoutSuffix(0));
    if (!IsValidCodepoint(codepoint)) return false;
    const TUnicodeMapping* info = UnicodeNames->GetUnicodeCodePointInfo(codepoint);
    if (info == nullptr || info->GeneralCategory != gcLowercaseLetter) return false;
    // A negative mapping means that the letter has no single upper-case code point.
    if (info->UppercaseMapping < 0) return false;
    const TComplexGlyphName upper(DefaultGlyphName(info->UppercaseMapping));
    const QString base = upper.Base();
    if (base.isEmpty()) return false;
    fLigatureParts[0] = base;
    if (base == QLatin1String("I") && !fSuffixes.isEmpty() &&
        fSuffixes.first() == QLatin1String("dotaccent")) {
        fSuffixes.removeFirst();
        fLigatureParts[0] = QStringLiteral("Idotaccent");
    }
    return true;
}

// The returned views point into aGlyphName, so its text must outlive them. ".notdef" gives an
// empty base and the suffix "notdef".
TGlyphNameParts TGlyphNameBaseSuffix::Split(QStringView aGlyphName) {
    // The suffix follows the first dot; the script follows the first hyphen
    // before it. Names are short: one pass over the characters finds both.
    qsizetype dot = -1;
    qsizetype hyphen = -1;
    for (qsizetype i = 0; i < aGlyphName.size(); ++i) {
        const char16_t c = aGlyphName[i].unicode();
        if (c == u'.') {
            dot = i;
            // Stopping at the dot ensures that any hyphen found lies before it and is a valid
            // position in rest.
            break;
        }
        if (c == u'-' && hyphen < 0) hyphen = i;
    }
    TGlyphNameParts parts;
    const QStringView rest = dot < 0 ? aGlyphName : aGlyphName.left(dot);
    if (dot >= 0) parts.Suffix = aGlyphName.mid(dot + 1);
    parts.Base = hyphen < 0 ? rest : rest.left(hyphen);
    if (hyphen >= 0) parts.Script = rest.mid(hyphen + 1);
    return parts;
}

// Unlike the TComplexGlyphName constructor, this neither trims the name nor exempts one that
// begins with "_".
void TGlyphNameBaseSuffix::FromGlyphName(const QString& aGlyphName) {
    Name = aGlyphName;
    const TGlyphNameParts parts = Split(aGlyphName);
    // A base that is the whole name shares its text.
    Base = parts.Base.size() == aGlyphName.size() ? aGlyphName : parts.Base.toString();
    Script = parts.Script.isNull() ? QString() : parts.Script.toString();
    SuffixHa = parts.Suffix.isNull() ? QString() : parts.Suffix.toString();
}

QString TGlyphNameBaseSuffix::GlyphNameWithoutSuffix() const {
    return ToGlyphName(Base, Script, QString());
}

// aSuffix comes without its dot and goes last: "a.sc" with "alt" gives "a.sc.alt".
QString TGlyphNameBaseSuffix::GlyphNameWithAdditionalSuffix(const QString& aSuffix) const {
    return GlyphName() + QLatin1Char('.') + aSuffix;
}

// The extension goes before the script: "a-latn.sc" with "comb" gives "acomb-latn.sc".
QString TGlyphNameBaseSuffix::ExtendBase(const QString& aExtension) const {
    return ToGlyphName(Base + aExtension, Script, SuffixHa);
}

// Compares whole suffixes, so "alt" is not found in "a.alternate", and an aSuffix that contains a
// dot never matches.
bool TGlyphNameBaseSuffix::HasSuffix(const QString& aSuffix) const {
    if (SuffixHa.isEmpty()) return false;
    const QStringList parts = SuffixHa.split(QLatin1Char('.'));
    return std::any_of(parts.begin(), parts.end(),
                       [&](const QString& part) { return SameText(part, aSuffix); });
}

bool TGlyphNameBaseSuffix::HasCapSuffix() const {
    if (SuffixHa.isEmpty()) return false;
    const QStringList parts = SuffixHa.split(QLatin1Char('.'));
    return std::any_of(parts.begin(), parts.end(),
                       [](const QString& part) { return IsCapSuffix(part, Qt::CaseInsensitive); });
}

bool TGlyphNameBaseSuffix::BaseEndsWithComb() const {
    // Five characters require something before the ending, so the bare name "comb" does not count.
    return Base.size() >= 5 && Base.endsWith(QLatin1String("comb"));
}

// The reverse of Split, except that an empty script or suffix loses its separator: "a." comes back
// as "a".
QString TGlyphNameBaseSuffix::ToGlyphName(const QString& aBase, const QString& aScript,
                                          const QString& aSuffix) {
    QString result = aBase;
    if (!aScript.isEmpty()) result += QLatin1Char('-') + aScript;
    if (!aSuffix.isEmpty()) result += QLatin1Char('.') + aSuffix;
    return result;
}

void TGlyphNameAndSuffix::FromGlyphName(const QString& aGlyphName) {
    const qsizetype dot = aGlyphName.indexOf(QLatin1Char('.'));
    Name = dot < 0 ? aGlyphName : aGlyphName.left(dot);
    // The dot stays with the suffix, so Name + Suffix always gives the original text.
    Suffix = dot < 0 ? QString() : aGlyphName.mid(dot);
}

TLigatureDefinition::TLigatureDefinition(const QString& aDefinition) {
    const QString text = Trim(aDefinition);
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    // Without an equals sign the whole text is the glyph name and there are no components.
    if (equals < 0) {
        fGlyphName = text;
        return;
    }
    fGlyphName = Trim(text.left(equals));
    // Empty pieces are kept, so "f_i =" has one empty component and "x = f++i" has three, the
    // middle one empty.
    for (const QString& part : text.mid(equals + 1).split(QLatin1Char('+')))
        fComponents << Trim(part);
}

}  // namespace qm
