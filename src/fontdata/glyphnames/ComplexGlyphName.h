#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>

namespace qm {

// A glyph name split into ligature parts, a script part and suffixes:
// "f_i-latn.sc.alt" has the parts f and i, the script latn and the suffixes sc and alt.
// A name that begins with "_" is a private part name and is not split.
class TComplexGlyphName {
public:
    explicit TComplexGlyphName(const QString& aGlyphName);

    const QString& Name() const { return fName; }
    const QStringList& LigatureParts() const { return fLigatureParts; }
    const QString& Script() const { return fScript; }
    const QStringList& Suffixes() const { return fSuffixes; }
    // The suffixes joined by ".".
    QString SuffixText() const { return fSuffixes.join(QLatin1Char('.')); }
    // The ligature parts joined by "_"; writing splits the text at "_" again.
    QString Base() const { return fLigatureParts.join(QLatin1Char('_')); }
    void SetBase(const QString& aBase);

    // Merges another glyph name: its missing suffixes are appended and its parts
    // added; False (and nothing changes) when both have a script and they differ.
    bool AddGlyph(const QString& aName);
    // The combined name; a "_" name is returned as stored.
    QString GlyphName() const;
    QString GlyphNameWithoutSuffix() const;
    QString GlyphNameWithoutLastSuffix() const;
    // Ligature part aIndex, with "-" and the script when there is one.
    QString LigatureWithoutSuffix(int aIndex) const;
    QString LigatureWithSuffix(int aIndex) const;
    bool GlyphIsBasicScript() const { return fScript.isEmpty(); }
    bool ContainsSuffix(const QString& aSuffix) const { return fSuffixes.contains(aSuffix); }
    bool HasCapSuffix() const;
    QString LastSuffix() const { return fSuffixes.isEmpty() ? QString() : fSuffixes.last(); }
    bool LastSuffixEquals(const QString& aSuffix) const;
    bool RemoveSuffix(const QString& aSuffix);
    void RemoveLastSuffix();
    // Removes aSuffix and every suffix after it.
    bool TrimSuffixes(const QString& aSuffix);
    // With exactly one part longer than aPart that ends with it, cuts that ending.
    bool BaseRemoveTail(const QString& aPart);
    void ReverseLigatures();
    // Parts that spell code points ("uni00660069", "u1F600", list names) become the
    // default glyph names of those code points: uni00660069 becomes f_i.
    bool ExpandLigatures();
    // The first part, a lower-case letter, becomes its upper-case glyph name.
    bool ToUpperCase();

private:
    QString fName;
    QStringList fLigatureParts;
    QString fScript;
    QStringList fSuffixes;
};

// A name proposed from one substitution.
struct TGlyphNameInfo {
    bool Valid = false;
    QString Base;
    QString Suffix;
};

enum TGNCase : uint8_t { gncUndefined, gncUpper, gncLower, gncMixed };

// The letter case of a glyph name and the name of its other-case counterpart.
struct TGlyphNameExtendedInfo {
    QString GlyphName;
    TGNCase GNCase = gncUndefined;
    QString GNOtherCase;
    int32_t Members = 0;
};

// Capital-form suffixes: small capitals, petite capitals and their short forms.
bool IsCapSuffix(const QString& aSuffix, Qt::CaseSensitivity aCase);

// A glyph name's base, script and suffix as views of the name's text.
struct TGlyphNameParts {
    QStringView Base;
    QStringView Script;  // null without a "-" before the first "."
    QStringView Suffix;  // everything after the first "."; null without a "."
};

struct TGlyphNameBaseSuffix {
    QString Name;
    QString Base;
    QString Script;
    QString SuffixHa;  // everything after the first "."

    void FromGlyphName(const QString& aGlyphName);
    // The same parts without copying the text.
    static TGlyphNameParts Split(QStringView aGlyphName);
    QString GlyphName() const { return ToGlyphName(Base, Script, SuffixHa); }
    QString GlyphNameWithoutSuffix() const;
    QString GlyphNameWithAdditionalSuffix(const QString& aSuffix) const;
    QString ExtendBase(const QString& aExtension) const;
    // Letter case ignored.
    bool HasSuffix(const QString& aSuffix) const;
    bool HasCapSuffix() const;
    bool BaseEndsWithComb() const;
    static QString ToGlyphName(const QString& aBase, const QString& aScript,
                               const QString& aSuffix);
};

struct TGlyphNameAndSuffix {
    QString Name;
    QString Suffix;  // from the first "." on, dot included

    void FromGlyphName(const QString& aGlyphName);
};

// A ligature the user types: "f_i = f + i" names the glyph f_i made of f and i.
class TLigatureDefinition {
public:
    explicit TLigatureDefinition(const QString& aDefinition);
    const QString& GlyphName() const { return fGlyphName; }
    const QStringList& Components() const { return fComponents; }

private:
    QString fGlyphName;
    QStringList fComponents;
};

}  // namespace qm
