// Glyph names: the release name of a glyph, basic and automatic names of a
// whole font, unique and valid names, case information and the name forms
// of projects and text exports.
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/GarbageCollector.h"
#include "core/threading/ParallelLoop.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/glyphnames/ComplexGlyphName.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/glyphnames/UniqueNameList.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/container/KeptGlyphName.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/naming/GlyphNameData.h"
#include "rtl/StrUtils.h"
#include "rtl/StringList.h"

namespace qm {

namespace {

constexpr qsizetype kMaxGlyphNameLength = 63;
// Glyphs named per task of the shared pool: a few hundred instructions each.
constexpr size_t kNamesPerGroup = 128;

bool IsPrivateUse(int32_t aCodepoint) {
    return aCodepoint >= 0xE000 && aCodepoint <= 0xF8FF;
}

bool UsableName(const QString& aName) {
    return !aName.isEmpty() && aName.size() <= kMaxGlyphNameLength;
}

QString Hex4(int32_t aValue) {
    return IntToHex(aValue, 4);
}

QString CodepointReleaseName(int32_t aCodepoint) {
    if (!IsValidCodepoint(aCodepoint) || IsPrivateUse(aCodepoint)) return QString();
    const QString listed = GlyphNameForCodepoint(aCodepoint);
    if (!listed.isEmpty()) return listed;
    return (aCodepoint > 0xFFFF ? QStringLiteral("u") : QStringLiteral("uni")) + Hex4(aCodepoint);
}

void JoinNameParts(QString& aResult, const QString& aPart) {
    if (aResult.isEmpty())
        aResult = aPart;
    else
        aResult += QLatin1Char('_') + aPart;
}

// The release name of an unmapped glyph from the code points its name parts stand for.
QString LigatureReleaseName(TGlyphContainer& aGlyph) {
    const TComplexGlyphName name(aGlyph.Name());
    TFontContainer* font = aGlyph.FontContainer();
    QString result;
    bool failed = false;
    bool runOpen = false;
    for (int i = 0; i < name.LigatureParts().size(); ++i) {
        int32_t codepoint = -1;
        TGlyphContainer* other = nullptr;
        if (font != nullptr && font->GlyphByNameEx(name.LigatureWithoutSuffix(i), &aGlyph, other))
            codepoint = other->PreferredCodePoint();
        if (!IsValidCodepoint(codepoint))
            codepoint = GlyphNameToCodepoint(name.LigatureWithoutSuffix(i));
        if (!IsValidCodepoint(codepoint)) codepoint = GlyphNameToCodepoint(name.LigatureParts()[i]);
        if (!IsValidCodepoint(codepoint) || IsPrivateUse(codepoint)) {
            failed = true;
            continue;
        }
        const QString listed = GlyphNameForCodepoint(codepoint);
        if (!listed.isEmpty() && listed.size() <= 5) {
            JoinNameParts(result, listed);
            runOpen = false;
        } else if (codepoint > 0xFFFF) {
            JoinNameParts(result, QStringLiteral("u") + Hex4(codepoint));
            runOpen = false;
        } else {
            if (!runOpen) {
                JoinNameParts(result, QStringLiteral("uni"));
                runOpen = true;
            }
            result += Hex4(codepoint);
        }
    }
    if (failed || result.isEmpty()) return QString();
    return TGlyphNameBaseSuffix::ToGlyphName(result, QString(), name.SuffixText());
}

// The release name of an unmapped composite from its components' code points.
QString ComponentReleaseName(TGlyphContainer& aGlyph) {
    TOutlineBase* outline = aGlyph.MainOutline();
    if (outline == nullptr) return QString();
    const TOutlineComponents& members = outline->Components();
    if (members.empty()) return QString();
    const TComponentWalkGuard guard;
    QStringList parts;
    QString run;
    bool uniPossible = members.size() >= 2;
    for (TCompositeMember* member : members) {
        TGlyphContainer* glyph = member->Glyph();
        const int32_t codepoint = glyph != nullptr ? glyph->PreferredCodePoint() : -1;
        if (!IsValidCodepoint(codepoint) || IsPrivateUse(codepoint)) {
            parts << (glyph != nullptr
                          ? TComplexGlyphName(glyph->ReleaseName()).GlyphNameWithoutSuffix()
                          : QString());
            uniPossible = false;
            continue;
        }
        parts << QStringLiteral("u") + Hex4(codepoint);
        if (codepoint <= 0xFFFF)
            run += Hex4(codepoint);
        else
            uniPossible = false;
    }
    QString result = parts.join(QLatin1Char('_'));
    const QString uni = QStringLiteral("uni") + run;
    if (uniPossible && result.size() >= uni.size()) result = uni;
    if (members.size() == 1) result += QStringLiteral(".alt");
    if (!aGlyph.Name().isEmpty() && result.size() >= aGlyph.Name().size()) return QString();
    return result;
}

// One glyph's record during automatic naming.
struct TNewName {
    TGlyphContainer* Glyph = nullptr;
    QString OriginalName;
    // The basic name until names are given, then the name given as the glyph
    // keeps it; empty while the glyph has none.
    QString Name;
    uint32_t BasicHash = 0;
    uint32_t OriginalBaseHash = 0;
    bool OriginalSuffixed = false;
    // The glyph keeps the basic name whole (it holds no NUL nor line break).
    bool BasicKeptWhole = false;
    // A name was given, even one the glyph keeps as empty.
    bool Given = false;
    // The name given has yet to reach the glyph.
    bool Pending = false;
    bool Smart = false;

    bool Named() const { return Given && !Name.isEmpty(); }
    TGlyphNameParts Original() const { return TGlyphNameBaseSuffix::Split(OriginalName); }
};

// The records of a whole font, each built by the group that fills it: the
// calling thread never writes them all first. Records a failed pass did not
// reach are not built, and are not destroyed either.
class TNewNameRecords {
public:
    explicit TNewNameRecords(size_t aCount)
        : fItems(std::allocator<TNewName>().allocate(aCount)), fBuilt(aCount, 0) {}
    TNewNameRecords(const TNewNameRecords&) = delete;
    TNewNameRecords& operator=(const TNewNameRecords&) = delete;
    ~TNewNameRecords() {
        for (size_t i = 0; i < fBuilt.size(); ++i)
            if (fBuilt[i] != 0) std::destroy_at(&fItems[i]);
        std::allocator<TNewName>().deallocate(fItems, fBuilt.size());
    }

    // Each record is built once, by one thread.
    TNewName& Build(size_t aIndex) {
        TNewName* item = std::construct_at(&fItems[aIndex]);
        fBuilt[aIndex] = 1;
        return *item;
    }
    // Once every record is built.
    std::span<TNewName> All() const { return {fItems, fBuilt.size()}; }

private:
    TNewName* fItems;
    std::vector<uint8_t> fBuilt;
};

// The glyphs' records and the names in use. Until the names reach the glyphs
// (Deliver) no step reads a glyph's name, only the records: each glyph takes
// its basic name when its record is made, and the few names that differ from
// it (numbered, or given by later steps) wait in the records.
class TNewNames {
public:
    // The records in font order, each with its original name taken from the
    // glyph, which takes its basic name (or none) instead, and that name's hash.
    explicit TNewNames(TFontContainer& aFont) : fRecords(size_t(aFont.Count())) {
        fUniqueNames.Reserve(aFont.Count());
        // Each group touches its own glyphs only: their names, and their code
        // points and (glyphs 1 and 2) outlines for the basic names. A glyph
        // given its basic name here gets it again, numbered, only when another
        // glyph took it first.
        RunInGroups(size_t(aFont.Count()), kNamesPerGroup, [&](size_t aIndex) {
            TNewName& item = fRecords.Build(aIndex);
            item.Glyph = aFont.Items(qsizetype(aIndex));
            item.OriginalName = item.Glyph->Name();
            item.Glyph->SetNameDirect(QString());
            const TGlyphNameParts original = item.Original();
            item.OriginalBaseHash = TUniqueNameList::Hash(original.Base);
            item.OriginalSuffixed = !original.Suffix.isEmpty();
            item.Name = aFont.GenerateGlyphNameBasic(qsizetype(aIndex));
            if (item.Name.isEmpty()) return;
            item.BasicHash = TUniqueNameList::Hash(item.Name);
            // The glyph, whose name is empty here, keeps what KeptGlyphName
            // keeps of the basic name (nothing when that is empty).
            item.Glyph->SetName(item.Name);
            item.BasicKeptWhole = item.Glyph->Name().size() == item.Name.size();
        });
        fItems = fRecords.All();
    }

    // The basic names, made unique in glyph order. A free one, which the glyph
    // already has, is recorded where the record keeps it: the glyph's copy of
    // the text, made on another thread, is not touched here.
    // The glyphs whose original name has a suffix are listed on the way, by
    // the hash of its base and their index, in font order.
    void GiveBasicNames() {
        // The list's slots are met in no order: each is asked for a few
        // glyphs ahead.
        constexpr size_t kAhead = 8;
        for (size_t i = 0; i < fItems.size(); ++i) {
            if (i + kAhead < fItems.size()) fUniqueNames.Prefetch(fItems[i + kAhead].BasicHash);
            TNewName& item = fItems[i];
            if (item.OriginalSuffixed) fSuffixed.emplace_back(item.OriginalBaseHash, uint32_t(i));
            if (item.Name.isEmpty()) continue;
            if (item.BasicKeptWhole && fUniqueNames.AddIfFree(item.Name, item.BasicHash)) {
                item.Given = true;
                item.Smart = true;
                continue;
            }
            const QString unique = fUniqueNames.ForceUniqueName(item.Name, item.BasicHash);
            const bool onGlyph = unique == item.Name;
            Give(item, unique, true);
            item.Pending = !onGlyph;
        }
    }

    std::span<TNewName> Items() const { return fItems; }
    std::vector<std::pair<uint32_t, uint32_t>>& Suffixed() { return fSuffixed; }
    // The items are in font order, so a glyph's index finds its item once the
    // indexes are up to date; otherwise the items are searched.
    TNewName* ByGlyph(TGlyphContainer* aGlyph) {
        const qsizetype index = aGlyph->GlyphIndex();
        if (index >= 0 && size_t(index) < fItems.size() && fItems[size_t(index)].Glyph == aGlyph)
            return &fItems[size_t(index)];
        for (TNewName& item : fItems)
            if (item.Glyph == aGlyph) return &item;
        return nullptr;
    }

    // Only a glyph still without a name takes one; every name given is unique.
    void SetNewName(TNewName& aItem, const QString& aName, bool aSmart) {
        if (aItem.Named()) return;
        QString name = aName;
        if (name.isEmpty()) {
            name = DefaultGlyphNameEx(aItem.Glyph->PreferredCodePoint(), QString());
            if (name.isEmpty())
                name = QStringLiteral("glyph") + QString::number(aItem.Glyph->GlyphIndex());
        }
        Give(aItem, fUniqueNames.ForceUniqueName(name), aSmart);
    }
    // The names waiting in the records reach their glyphs; later names go
    // straight to the glyphs. aUnnamed: the glyphs still without a name.
    void Deliver(std::vector<TGlyphContainer*>& aUnnamed) {
        for (TNewName& item : fItems) {
            if (item.Pending) item.Glyph->SetName(item.Name);
            if (!item.Named()) aUnnamed.push_back(item.Glyph);
        }
        fDelivered = true;
    }

private:
    void Give(TNewName& aItem, const QString& aUnique, bool aSmart) {
        if (fDelivered) {
            aItem.Glyph->SetName(aUnique);
            aItem.Name = aItem.Glyph->Name();
        } else {
            aItem.Name = KeptGlyphName(aUnique);
            aItem.Pending = true;
        }
        aItem.Given = true;
        aItem.Smart = aSmart;
    }

    TNewNameRecords fRecords;
    std::span<TNewName> fItems;
    TUniqueNameList fUniqueNames;
    std::vector<std::pair<uint32_t, uint32_t>> fSuffixed;
    bool fDelivered = false;
};

// The base, "-" and the script, "." and the suffix (each part only when not
// empty), as a glyph name is written, in one allocation.
QString JoinedGlyphName(QStringView aBase, QStringView aScript, QStringView aSuffix) {
    QString result;
    result.reserve(aBase.size() + aScript.size() + aSuffix.size() + 2);
    result += aBase;
    if (!aScript.isEmpty()) result.append(u'-').append(aScript);
    if (!aSuffix.isEmpty()) result.append(u'.').append(aSuffix);
    return result;
}

// A glyph still without a name follows the smart name its unsuffixed original
// received: uni0041.sc becomes A.sc when uni0041 became A.
void ProcessSmartOnes(TNewNames& aNames) {
    // The glyphs whose original name has a suffix, by the hash of its base
    // and in font order within one hash: each smart name visits only the
    // glyphs that can follow it, those of its base and script among them.
    // A bit per low hash bits tells the few smart glyphs that may have
    // followers from the many that have none, without a search.
    const std::span<TNewName> items = aNames.Items();
    std::vector<std::pair<uint32_t, uint32_t>>& suffixed = aNames.Suffixed();
    constexpr uint32_t kFilterBits = 1 << 16;
    std::vector<uint64_t> filter(kFilterBits / 64);
    for (const auto& [hash, index] : suffixed)
        filter[(hash % kFilterBits) / 64] |= uint64_t(1) << (hash % 64);
    if (suffixed.empty()) return;
    std::sort(suffixed.begin(), suffixed.end());
    // Naming the followers changes neither a smart glyph's name nor the list.
    for (TNewName& smart : items) {
        if (!smart.Smart || smart.OriginalSuffixed) continue;
        const uint32_t hash = smart.OriginalBaseHash;
        if ((filter[(hash % kFilterBits) / 64] & (uint64_t(1) << (hash % 64))) == 0) continue;
        const auto first = std::lower_bound(suffixed.begin(), suffixed.end(),
                                            std::make_pair(smart.OriginalBaseHash, uint32_t(0)));
        if (first == suffixed.end() || first->first != smart.OriginalBaseHash) continue;
        if (smart.Name == smart.OriginalName) continue;
        const TGlyphNameParts current = TGlyphNameBaseSuffix::Split(smart.Name);
        if (!current.Suffix.isEmpty()) continue;
        const TGlyphNameParts original = smart.Original();
        for (auto at = first; at != suffixed.end() && at->first == first->first; ++at) {
            TNewName& other = items[at->second];
            if (other.Named()) continue;
            const TGlyphNameParts follower = other.Original();
            if (follower.Base != original.Base || follower.Script != original.Script) continue;
            aNames.SetNewName(other, JoinedGlyphName(current.Base, current.Script, follower.Suffix),
                              false);
        }
    }
}

// A glyph still without a name gets its original name back when that name
// spells code points (or is a legacy name of one).
// Expanding reads only the name and the global name lists, so the names are
// expanded side by side and then given in glyph order.
void SetNewAsOriginal(TNewNames& aNames) {
    std::vector<TNewName*> unnamed;
    for (TNewName& item : aNames.Items())
        if (!item.Named()) unnamed.push_back(&item);
    std::vector<std::optional<QString>> expanded(unnamed.size());
    RunInGroups(unnamed.size(), kNamesPerGroup, [&](size_t aIndex) {
        QString name = unnamed[aIndex]->OriginalName;
        const QString current = NewGlyphNameFromLegacy(name);
        if (!current.isEmpty()) name = current;
        TComplexGlyphName parsed(name);
        if (parsed.ExpandLigatures()) expanded[aIndex] = parsed.GlyphName();
    });
    for (size_t i = 0; i < unnamed.size(); ++i)
        if (expanded[i]) aNames.SetNewName(*unnamed[i], *expanded[i], false);
}

bool AllowNameFrom(const TGlyphNameData& aData) {
    return aData.ReboundStatus() == rsRebound ||
           (aData.Glyph()->Name().isEmpty() && aData.GeneratedBase().isEmpty());
}

bool NameFromSources(TGlyphNameData& aData, bool aSingle) {
    if (!AllowNameFrom(aData)) return false;
    for (qsizetype i = 0; i < aData.Count(); ++i) {
        const TGlyphNameInfo info =
            aSingle ? aData.Items(i)->NameFromSingle() : aData.Items(i)->NameFromLigature();
        if (!info.Valid) continue;
        aData.SetGeneratedBase(info.Base);
        aData.SetGeneratedSuffix(info.Suffix);
        aData.SetReboundStatus(aData.ReboundStatus() == rsRebound ? rsReboundFound : rsFound);
        return true;
    }
    return false;
}

// Runs passes until one finds nothing; whether any pass found a name.
bool FindNames(std::vector<std::unique_ptr<TGlyphNameData>>& aData, bool aSingle) {
    bool any = false;
    for (;;) {
        bool found = false;
        for (auto& data : aData)
            found = NameFromSources(*data, aSingle) || found;
        if (!found) return any;
        any = true;
    }
}

}  // namespace

// --- the glyph's release name -------------------------------------------------------------

QString TGlyphContainer::ReleaseName() {
    QString result;
    if (MapCount() > 0) {
        const int32_t codepoint = PreferredCodePoint();
        if (codepoint == 0) return QStringLiteral(".null");
        if (codepoint == 13) return QStringLiteral("nonmarkingreturn");
        result = CodepointReleaseName(codepoint);
    } else
        result = LigatureReleaseName(*this);
    if (result.isEmpty()) result = ComponentReleaseName(*this);
    if (result.isEmpty()) result = ValidPostScriptGlyphName(fName);
    return result;
}

// --- names of a whole font ----------------------------------------------------------------

// Touches no glyph but the one asked for, so that a whole font's basic names
// can be made side by side; only glyphs 1 and 2 ask whether their outline is
// empty (which may build it).
QString TFontContainer::GenerateGlyphNameBasic(qsizetype aIndex) {
    TGlyphContainer* glyph = Items(aIndex);
    const int32_t codepoint = glyph->PreferredCodePoint();
    if (codepoint >= 0) return DefaultGlyphName(codepoint);
    if (aIndex > 2) return QString();
    TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();
    if (layer == nullptr) return QString();
    if (aIndex == 0) return QStringLiteral(".notdef");
    if (layer->Outline()->IsEmpty()) {
        const int32_t advance = layer->Metrics()->IntValueAW();
        if (aIndex == 1 && advance == 0) return QStringLiteral(".null");
        if (aIndex == 2 && advance > 0) return QStringLiteral("nonmarkingreturn");
    }
    return QString();
}

QString TFontContainer::GenerateGlyphNameBasicCo(qsizetype aIndex) {
    TGlyphContainer* glyph = Items(aIndex);
    if (glyph->PreferredCodePoint() >= 0) return QString();
    TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();
    // Asked first so that a simple glyph's outline need not be built.
    if (layer == nullptr || !layer->Outline()->HasComposites()) return QString();
    return layer->Outline()->Elements().GenerateGlyphName();
}

void TFontContainer::ClearGlyphNames() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->SetName(QString());
}

void TFontContainer::ForceBasicUniqueGlyphNames() {
    TUniqueNameList names;
    names.Reserve(Count());
    std::vector<bool> done(size_t(Count()), false);
    for (qsizetype i = 0; i < Count(); ++i) {
        TGlyphContainer* glyph = Items(i);
        QString name = Trim(glyph->Name());
        if (!UsableName(name)) name = GenerateGlyphNameBasic(i);
        if (!UsableName(name)) continue;
        glyph->SetName(names.ForceUniqueName(name));
        done[size_t(i)] = true;
    }
    for (qsizetype i = 0; i < Count(); ++i) {
        if (done[size_t(i)]) continue;
        TGlyphContainer* glyph = Items(i);
        QString name = GenerateGlyphNameBasicCo(i);
        if (!UsableName(name)) name = LeftWhole(glyph->ReleaseName(), kMaxGlyphNameLength);
        if (!UsableName(name)) name = QStringLiteral("glyph") + QString::number(i);
        glyph->SetName(names.ForceUniqueName(name));
    }
}

QString TFontContainer::ForceUniqueGlyphName(TGlyphContainer* aGlyph, const QString& aName) {
    QString name = aName;
    if (name.isEmpty())
        name =
            QStringLiteral("Glyph.") + QString::number(aGlyph->GlyphIndex()).rightJustified(3, '0');
    TGlyphContainer* other = nullptr;
    if (!GlyphByNameEx(name, aGlyph, other)) return name;
    QString base = name;
    int32_t number = 0;
    if (!SplitNumberedSuffix(name, base, number)) {
        base = name;
        number = 0;
    }
    do {
        ++number;
        name = base + QLatin1Char('.') + QString::number(number).rightJustified(3, '0');
    } while (GlyphByNameEx(name, aGlyph, other));
    return name;
}

void TFontContainer::ForceValidNames() {
    for (TGlyphContainer* glyph : fGlyphs) {
        QString name = ValidPostScriptName(glyph->Name());
        if (name.isEmpty())
            name = QStringLiteral("Glyph.") +
                   QString::number(glyph->GlyphIndex()).rightJustified(3, '0');
        glyph->SetName(name);
    }
    QSet<QString> used;
    QHash<QString, int32_t> lastNumber;
    const auto makeUnique = [&](TGlyphContainer* aGlyph) {
        QString name = aGlyph->Name();
        int32_t& number = lastNumber[name];
        while (used.contains(name))
            name = aGlyph->Name() + QLatin1Char('.') + QString::number(++number);
        used.insert(name);
        aGlyph->SetName(name);
    };
    for (TGlyphContainer* glyph : fGlyphs)
        if (glyph->MapCount() > 0) makeUnique(glyph);
    for (TGlyphContainer* glyph : fGlyphs)
        if (glyph->MapCount() == 0) makeUnique(glyph);
    fFeatureSet->ForceValidNames();
}

void TFontContainer::ForceValidPostScriptNames(bool aAsCFF) {
    QStringList chosen;
    QSet<QString> used;
    QHash<QString, int32_t> lastNumber;
    bool notdefKept = false;
    int32_t emptyCounter = 0;
    // The release name of a glyph without code points looks its name's parts
    // up among the glyphs: by dictionary, or every such glyph would scan them all.
    BeginFastGlyphNameSearch();
    const auto endSearch = qScopeGuard([this] { EndFastGlyphNameSearch(); });
    for (TGlyphContainer* glyph : fGlyphs) {
        QString name;
        if (!notdefKept && glyph->Name() == QLatin1String(".notdef")) {
            name = glyph->Name();
            notdefKept = true;
        } else if (fIsSymbol)
            name = ValidPostScriptGlyphName(glyph->Name());
        else
            name = glyph->ReleaseName();
        if (aAsCFF) name = ValidPostScriptName(name);
        if (name.isEmpty()) name = QLatin1Char('_') + QString::number(++emptyCounter);
        if (used.contains(name)) {
            // Numbers only grow per name: the next glyph of that name starts
            // where the last one stopped, not at 1 again.
            const QString base = name;
            int32_t& number = lastNumber[base];
            while (used.contains(name)) {
                const QString suffix = QLatin1Char('.') + QString::number(++number);
                name = LeftWhole(base, kMaxGlyphNameLength - suffix.size()) + suffix;
            }
        }
        used.insert(name);
        chosen << name;
    }
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->SetNameDirect(chosen[i]);
}

TGlyphNameExtendedInfo TFontContainer::GetGlyphNameInfo(const QString& aName) {
    TGlyphNameExtendedInfo result;
    result.GlyphName = aName;
    QString base = aName;
    QString suffix;
    SplitAtFirst(aName, QStringLiteral("."), base, suffix);
    QStringList parts = base.split(QLatin1Char('_'));
    for (QString& part : parts) {
        TGlyphContainer* glyph = nullptr;
        if (UnicodeNames == nullptr || !GlyphByName(part, glyph)) continue;
        const TUnicodeMapping* info =
            UnicodeNames->GetUnicodeCodePointInfo(glyph->FirstCodePoint());
        if (info == nullptr) continue;
        int32_t otherCase = -1;
        if (info->GeneralCategory == gcUppercaseLetter) {
            result.GNCase = result.GNCase == gncUndefined ? gncUpper
                            : result.GNCase == gncLower   ? gncMixed
                                                          : result.GNCase;
            otherCase = info->LowercaseMapping;
        } else if (info->GeneralCategory == gcLowercaseLetter) {
            result.GNCase = result.GNCase == gncUndefined ? gncLower
                            : result.GNCase == gncUpper   ? gncMixed
                                                          : result.GNCase;
            otherCase = info->UppercaseMapping;
        } else
            continue;
        TGlyphContainer* other = nullptr;
        if (otherCase >= 0 && GlyphByCodepoint(otherCase, other)) part = other->Name();
    }
    result.Members = int32_t(parts.size());
    result.GNOtherCase = parts.join(QLatin1Char('_'));
    if (!suffix.isEmpty()) result.GNOtherCase += QLatin1Char('.') + suffix;
    return result;
}

void TFontContainer::InitOTTypeCalc(bool aRecalcOTType) {
    BeginFastGlyphNameSearch();
    try {
        for (TGlyphContainer* glyph : fGlyphs)
            glyph->InitOTTypeCalc(aRecalcOTType);
    } catch (...) {
        EndFastGlyphNameSearch();
        throw;
    }
    EndFastGlyphNameSearch();
}

void TFontContainer::SaveGlyphNamesToStream(TStream& aStream) const {
    for (TGlyphContainer* glyph : fGlyphs)
        WriteUnicodeString(aStream, glyph->Name());
}

// A block cut short raises instead of leaving the remaining glyphs unnamed.
void TFontContainer::LoadGlyphNamesFromStream(TStream& aStream) {
    for (TGlyphContainer* glyph : fGlyphs) {
        CheckAvailable(aStream, 4);
        glyph->SetName(ReadUnicodeString(aStream));
    }
}

// The file is UTF-8, so names outside any one code page survive.
void TFontContainer::StoreCodepointGlyphNamePairs(const QString& aFilename) {
    std::map<int64_t, QString> pairs;
    for (const TCharacterContainer* character : *fCharacters)
        pairs.emplace(character->Codepoint(), character->Glyph()->Name());
    TStringList lines;
    for (const auto& [codepoint, name] : pairs) {
        if (name.isEmpty() || codepoint < 32 || IsPrivateUse(int32_t(codepoint))) continue;
        const QString hex = IntToHex64(codepoint, 4);
        if (name == QStringLiteral("uni") + hex) continue;
        lines.Add(hex + QLatin1Char(';') + name);
    }
    lines.SaveToFile(aFilename, TTextEncoding::UTF8);
}

void TFontContainer::AutoNameGlyphs() {
    BeginUpdate();
    try {
        UpdateIndexes();
        // Every glyph is given its new name through SetName before the end,
        // which reports the change: emptying the names reports nothing.
        // The records are freed on the collector's thread: thousands of
        // strings, most of them made on other threads.
        auto owned = std::make_unique<TNewNames>(*this);
        TNewNames& names = *owned;
        names.GiveBasicNames();
        ProcessSmartOnes(names);
        SetNewAsOriginal(names);
        std::vector<TGlyphContainer*> unnamed;
        names.Deliver(unnamed);

        std::vector<std::unique_ptr<TGlyphNameData>> data;
        std::vector<TGlyphNameData*> records;
        for (TGlyphContainer* glyph : unnamed) {
            data.push_back(std::make_unique<TGlyphNameData>(glyph));
            records.push_back(data.back().get());
        }
        fFeatureSet->SuggestGlyphNames(records);
        const auto apply = [&]() {
            bool applied = false;
            for (auto& record : data) {
                const TReboundStatus status = record->ReboundStatus();
                if (status != rsFound && status != rsReboundFound) continue;
                record->SetReboundStatus(status == rsFound ? rsDone : rsReboundDone);
                QString base = record->GeneratedBase();
                const QString& suffix = record->GeneratedSuffix();
                if (suffix == QLatin1String("c2pc") || suffix == QLatin1String("c2sc")) {
                    const TGlyphNameExtendedInfo info = GetGlyphNameInfo(base);
                    if (info.GNCase == gncUndefined || info.GNCase == gncUpper)
                        base = info.GNOtherCase;
                }
                if (!suffix.isEmpty()) base += QLatin1Char('.') + suffix;
                names.SetNewName(*names.ByGlyph(record->Glyph()), base, true);
                applied = true;
            }
            return applied;
        };
        for (;;) {
            FindNames(data, true);
            bool applied = apply();
            if (!applied) {
                FindNames(data, false);
                applied = apply();
            }
            if (!applied) break;
        }
        for (auto& record : data) {
            if (!record->Glyph()->Name().isEmpty()) continue;
            TNewName* item = names.ByGlyph(record->Glyph());
            names.SetNewName(*item, item->OriginalName, false);
            record->SetReboundStatus(rsRebound);
        }
        TGarbageCollector::Collect(std::move(owned));
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

}  // namespace qm
