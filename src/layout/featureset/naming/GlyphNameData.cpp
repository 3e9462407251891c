/*
 * Turns the glyphs a substitution reads into name proposals for the glyph it produces. A source is
 * added, given its glyphs and tagged through SetSuffix, and a name function then derives base and
 * suffix from it, with the tag as the fallback suffix. Both name functions return early when a
 * source can't give a name, so Valid is set only at the end of the full path. Sorting and
 * PreferredSuffix share one preference list, so its order decides both.
 */
#include "layout/featureset/naming/GlyphNameData.h"

#include <QStringList>
#include <algorithm>

#include "glyph/container/GlyphContainer.h"
#include "rtl/Format.h"

namespace qm {

namespace {

// The feature tags whose suffix makes the most telling glyph name, best first.
const QStringList& PreferredTags() {
    static const QStringList tags{"liga", "dlig", "hlig", "rlig", "smcp", "pcap", "c2sc", "c2pc",
                                  "sups", "subs", "tnum", "onum", "numr", "case", "lnum", "pnum",
                                  "dnom", "frac", "salt", "init", "fina", "medi", "isol", "locl"};
    return tags;
}

// A lower rank is better: liga gives 0 and smcp 4, while a tag outside the list, such as ss01,
// gets 100 and so sorts behind all the listed ones.
int32_t PrefixRank(const QString& aSuffix) {
    const qsizetype index = PreferredTags().indexOf(aSuffix);
    if (index >= 0) return int32_t(index);
    // All alternates is the last resort: its glyphs have better names elsewhere.
    return aSuffix == QLatin1String("aalt") ? 10000 : 100;
}

}  // namespace

TGlyphNameInfo TGNDSubst::NameFromSingle() const {
    TGlyphNameInfo result;
    if (fGlyphs.size() != 1 || fGlyphs.front() == nullptr) return result;
    TGlyphNameBaseSuffix source;
    source.FromGlyphName(fGlyphs.front()->Name());
    if (source.Base.isEmpty()) return result;
    result.Base = source.GlyphNameWithoutSuffix();
    result.Suffix = source.SuffixHa.isEmpty() ? fSuffix : source.SuffixHa;
    result.Valid = true;
    return result;
}

TGlyphNameInfo TGNDSubst::NameFromLigature() const {
    enum TForm { fNone, fInitial, fMedial, fFinal };
    TGlyphNameInfo result;
    if (fGlyphs.size() < 2) return result;
    const auto suffixParts = [](const TGlyphContainer* aGlyph) {
        return aGlyph->Name().split(QLatin1Char('.')).mid(1);
    };
    // The whole list is checked first, because the lines below dereference the front and back
    // glyphs.
    for (const TGlyphContainer* glyph : fGlyphs)
        if (glyph == nullptr) return result;
    // Dropping the part before the first dot leaves the suffixes: "a.init.alt" gives "init" and
    // "alt".
    const QStringList first = suffixParts(fGlyphs.front());
    const QStringList last = suffixParts(fGlyphs.back());
    const TForm start = first.contains(QStringLiteral("init"))   ? fInitial
                        : first.contains(QStringLiteral("medi")) ? fMedial
                                                                 : fNone;
    const TForm end = last.contains(QStringLiteral("fina"))   ? fFinal
                      : last.contains(QStringLiteral("medi")) ? fMedial
                                                              : fNone;
    QStringList bases;
    QString script;
    QString suffix;
    for (const TGlyphContainer* glyph : fGlyphs) {
        TGlyphNameBaseSuffix parts;
        parts.FromGlyphName(glyph->Name());
        if (parts.Base.isEmpty()) return result;
        bases << parts.Base;
        // The first component that has a script or a suffix supplies it for the whole name; later
        // ones don't override it.
        if (script.isEmpty()) script = parts.Script;
        if (suffix.isEmpty()) suffix = parts.SuffixHa;
    }
    result.Base = bases.join(QLatin1Char('_'));
    if (!script.isEmpty()) result.Base += QLatin1Char('-') + script;
    // The outer ends decide how the whole ligature joins. With bases x and y, an init start and a
    // fina end give x_y with suffix isol, as nothing joins on either side. Other combinations,
    // such as medi with medi, keep the suffix found above.
    if (start == fInitial && end == fMedial)
        suffix = QStringLiteral("init");
    else if (start == fInitial && end == fFinal)
        suffix = QStringLiteral("isol");
    else if (start == fMedial && end == fFinal)
        suffix = QStringLiteral("fina");
    if (suffix.isEmpty()) suffix = fSuffix;
    result.Suffix = suffix;
    result.Valid = true;
    return result;
}

TGNDSubst* TGlyphNameData::Add(bool aSingle) {
    fList.push_back(std::make_unique<TGNDSubst>(aSingle));
    return fList.back().get();
}

TGNDSubst* TGlyphNameData::AddFromSingle() {
    return Add(true);
}

TGNDSubst* TGlyphNameData::AddFromLigature() {
    return Add(false);
}

void TGlyphNameData::SetSuffix(const QString& aSuffix) {
    // Starts behind the last tagged source. With three sources and the index at -1, items 0 to 2
    // get the suffix and the index becomes 2, so the next call begins at item 3.
    for (qsizetype i = fLastSuffixIndex + 1; i < Count(); ++i)
        fList[size_t(i)]->SetSuffix(aSuffix);
    fLastSuffixIndex = Count() - 1;
}

// Call this after the last SetSuffix: that method tells tagged from untagged sources by position,
// which sorting changes.
void TGlyphNameData::SortByPreferredPrefix() {
    std::stable_sort(fList.begin(), fList.end(), [](const auto& a, const auto& b) {
        const int32_t rankA = PrefixRank(a->Suffix());
        const int32_t rankB = PrefixRank(b->Suffix());
        if (rankA != rankB) return rankA < rankB;
        return QString::compare(a->Suffix(), b->Suffix(), Qt::CaseSensitive) < 0;
    });
}

QString PreferredSuffix(const QString& A, const QString& B) {
    static const QStringList candidates = [] {
        QStringList list = PreferredTags();
        for (int32_t i = 0; i <= 99; ++i)
            list << Format(QStringLiteral("ss%.2d"), {i});
        for (int32_t i = 1; i <= 99; ++i)
            list << Format(QStringLiteral("cv%.2d"), {i});
        return list;
    }();
    // The list order decides, not the argument order: "ss03" and "smcp" give "smcp" either way
    // round.
    for (const QString& candidate : candidates)
        if (candidate == A || candidate == B) return candidate;
    return A;
}

}  // namespace qm
