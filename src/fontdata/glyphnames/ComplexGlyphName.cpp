#include "fontdata/glyphnames/ComplexGlyphName.h"

#include "fontdata/registries/FontDataRegistries.h"
#include "rtl/StrUtils.h"

namespace qm {

TComplexGlyphName::TComplexGlyphName(const QString& aGlyphName) : fName(Trim(aGlyphName)) {
    if (fName.startsWith(QLatin1Char('_'))) return;
    QString rest = fName;
    QString suffixes;
    if (SplitAtFirst(fName, QStringLiteral("."), rest, suffixes)) {
        fSuffixes = suffixes.split(QLatin1Char('.'));
    }
    QString ligature = rest;
    SplitAtFirst(rest, QStringLiteral("-"), ligature, fScript);
    if (!ligature.isEmpty()) fLigatureParts = ligature.split(QLatin1Char('_'));
}

bool TComplexGlyphName::AddGlyph(const QString& aName) {
    const TComplexGlyphName other(aName);
    if (other.fLigatureParts.isEmpty()) return false;
    if (!other.fScript.isEmpty() && !fScript.isEmpty() && other.fScript != fScript) return false;
    if (!other.fSuffixes.isEmpty() && !fSuffixes.isEmpty() && other.fSuffixes != fSuffixes) {
        return false;
    }
    if (fName.startsWith(QLatin1Char('_'))) return false;
    fLigatureParts += other.fLigatureParts;
    if (fScript.isEmpty()) fScript = other.fScript;
    if (fSuffixes.isEmpty()) fSuffixes = other.fSuffixes;
    fName = GlyphName();
    return true;
}

QString TComplexGlyphName::GlyphName() const {
    if (fLigatureParts.isEmpty()) return fName;
    return TGlyphNameBaseSuffix::ToGlyphName(fLigatureParts.join(QLatin1Char('_')), fScript,
                                             fSuffixes.join(QLatin1Char('.')));
}

QString TComplexGlyphName::LigatureWithoutSuffix(int aIndex) const {
    if (aIndex < 0 || aIndex >= fLigatureParts.size()) return QString();
    return TGlyphNameBaseSuffix::ToGlyphName(fLigatureParts[aIndex], fScript, QString());
}

void TGlyphNameBaseSuffix::FromGlyphName(const QString& aGlyphName) {
    Name = aGlyphName;
    QString rest = aGlyphName;
    SuffixHa.clear();
    SplitAtFirst(aGlyphName, QStringLiteral("."), rest, SuffixHa);
    Base = rest;
    Script.clear();
    SplitAtFirst(rest, QStringLiteral("-"), Base, Script);
}

QString TGlyphNameBaseSuffix::GlyphNameWithoutSuffix() const {
    return ToGlyphName(Base, Script, QString());
}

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
    Suffix = dot < 0 ? QString() : aGlyphName.mid(dot);
}

}  // namespace qm
