#pragma once

#include <QString>
#include <QStringList>

namespace qm {

// A glyph name split into ligature parts, a script part and suffixes:
// "f_i-latn.sc.alt" has the parts f and i, the script latn and the suffixes sc and alt.
class TComplexGlyphName {
public:
    explicit TComplexGlyphName(const QString& aGlyphName);

    const QString& Name() const { return fName; }
    const QStringList& LigatureParts() const { return fLigatureParts; }
    const QString& Script() const { return fScript; }
    const QStringList& Suffixes() const { return fSuffixes; }

    // Adds a further component. A name can be combined when it is a plain glyph name
    // (not empty, not a "_" name) whose script and suffixes are absent or the same as
    // this name's; its ligature parts are appended.
    bool AddGlyph(const QString& aName);
    // The combined name; a name without ligature parts is returned as stored.
    QString GlyphName() const;
    // Ligature part aIndex, with "-" and the script when there is one.
    QString LigatureWithoutSuffix(int aIndex) const;

private:
    QString fName;
    QStringList fLigatureParts;
    QString fScript;
    QStringList fSuffixes;
};

struct TGlyphNameBaseSuffix {
    QString Name;
    QString Base;
    QString Script;
    QString SuffixHa;

    void FromGlyphName(const QString& aGlyphName);
    QString GlyphNameWithoutSuffix() const;
    static QString ToGlyphName(const QString& aBase, const QString& aScript,
                               const QString& aSuffix);
};

struct TGlyphNameAndSuffix {
    QString Name;
    QString Suffix;  // from the first "." on, dot included

    void FromGlyphName(const QString& aGlyphName);
};

}  // namespace qm
