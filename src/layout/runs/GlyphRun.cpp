#include "layout/runs/GlyphRun.h"

#include <chrono>
#include <cmath>

#include "fontdata/CharacterSelection.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "variations/masters/BaseLayer.h"

namespace qm {

namespace {

constexpr int32_t kLineFeed = 10;
constexpr int32_t kSpace = 0x20;

TUnicodeMapping* MappingOf(int32_t aCodepoint) {
    return UnicodeNames != nullptr && aCodepoint >= 0
               ? UnicodeNames->GetUnicodeCodePointInfo(aCodepoint)
               : nullptr;
}

bool IsScriptKind(const TOpenTypeScriptTag& aScript) {
    return aScript.Script() <= kScriptKindInherited;
}

int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Characters that make up an escape's token.
bool IsTokenChar(char32_t aChar) {
    return aChar >= 0x21 && aChar <= 0x7E && aChar != '/' && aChar != '?' && aChar != '\\';
}

}  // namespace

// --- TGlyphPositioning

TGlyphPositioning::TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph,
                                     TBaseLayer* aLayer, TSmartChar* aSmartChar,
                                     int32_t aOriginalCodepoint)
    : fScriptSegment(aScriptSegment),
      fGlyph(aGlyph),
      fSmartChar(aSmartChar),
      fOriginalCodepoint(aOriginalCodepoint),
      fOrgOTTypeUsed(aGlyph->OTTypeUsed()) {
    if (const TUnicodeMapping* mapping = MappingOf(aOriginalCodepoint)) {
        fBidiClass = mapping->BidiClass;
        fOriginalGeneralCategory = mapping->GeneralCategory;
    }
    fInstanceObject = aGlyph->Layers().InstanceNeededEx(aLayer);
    if (const TGlyphLayerNew* layer = Layer()) {
        const TOutlineMetrics* metrics = layer->Metrics();
        // Banker's rounding keeps half-unit offsets symmetric.
        XPlacementVal = int16_t(-std::nearbyint(metrics->HorizontalOffset()));
        fLeftSideBearing = metrics->IntValueLSB();
        fAdvanceWidth = metrics->IntValueAW();
    }
}

TGlyphPositioning::~TGlyphPositioning() = default;

TGlyphLayerNew* TGlyphPositioning::Layer() const {
    return fInstanceObject ? fInstanceObject->Layer() : nullptr;
}

int32_t TGlyphPositioning::AdvanceWidth() const {
    return IsNewLine() || fOrgOTTypeUsed == gotMark ? 0 : fAdvanceWidth;
}

int32_t TGlyphPositioning::LeftSideBearing() const {
    return fOrgOTTypeUsed == gotMark ? 0 : fLeftSideBearing;
}

bool TGlyphPositioning::ActsAsMark() const {
    return fGlyph->OTTypeUsed() == gotMark;
}

int32_t TGlyphPositioning::TotalBaseWidth() const {
    return ActsAsMark() ? 0 : AdvanceWidth() + XAdvance;
}

QString TGlyphPositioning::GlyphName() const {
    return IsNewLine() ? QStringLiteral("newline") : fGlyph->Name();
}

// --- TScriptSegment

TScriptSegment::TScriptSegment(TGlyphRun* aRoot, const TOpenTypeScriptTag& aScript,
                               TBidiClass aBidiClass, TBaseLayer* aLayer)
    : fRoot(aRoot), fScript(aScript), fLayerInstance(std::make_unique<TBaseLayerInstance>()) {
    SetBidiClass(aBidiClass);
    fLayerInstance->SetLayer(aLayer);
}

TScriptSegment::~TScriptSegment() = default;

void TScriptSegment::SetBidiClass(TBidiClass aValue) {
    fBidiClass = aValue == bcLeftToRight || aValue == bcRightToLeft || aValue == bcArabicLetter
                     ? aValue
                     : bcUnknown;
}

void TScriptSegment::UpdateScriptAndDirection(const TOpenTypeScriptTag& aScript,
                                              TBidiClass aBidiClass) {
    fScript = aScript;
    SetBidiClass(aBidiClass);
}

void TScriptSegment::FixBidi() {
    if (fScript == TOpenTypeScriptTag("arab") && fBidiClass == bcUnknown)
        fBidiClass = bcArabicLetter;
}

// --- TGlyphRun

TGlyphRun::TGlyphRun(TFontContainer& aFontContainerList)
    : fFontContainer(aFontContainerList), fClock(SteadyMilliseconds) {
    Reset();
}

TGlyphRun::~TGlyphRun() = default;

void TGlyphRun::SetClock(TMillisecondClock aClock) {
    fClock = aClock ? std::move(aClock) : TMillisecondClock(SteadyMilliseconds);
}

void TGlyphRun::Reset() {
    fRandom.seed(123);
    fDefaultScript = TOpenTypeScriptTag("latn");
    fLastInternalIndex = 0;
    fLineCount = 0;
}

void TGlyphRun::ClearAndInit(bool aEnableBreakPoint) {
    fEnableBreakPoint = aEnableBreakPoint;
    fMissingChars.Clear();
    fSegments.Clear();
    Reset();
}

TGlyphContainer* TGlyphRun::FirstGlyph() const {
    return fFontContainer.Count() > 0 ? fFontContainer.Items(0) : nullptr;
}

TGlyphPositioning* TGlyphRun::AddFallback(int32_t aCodepoint, TSmartChar* aSmartChar,
                                          TBaseLayer* aLayer) {
    TGlyphContainer* first = FirstGlyph();
    if (first == nullptr) return nullptr;
    TGlyphPositioning* slot = AddGlyph(first, aSmartChar, aCodepoint, false, aLayer);
    slot->IncludeGSUB = false;
    return slot;
}

TGlyphPositioning* TGlyphRun::AddChar(int32_t aUCS4Char, TSmartChar* aSmartChar,
                                      TBaseLayer* aLayer) {
    int32_t code = aUCS4Char;
    if (fFontContainer.IsSymbol() && code < 0xF000) code = UnicodeToSymbolCode(code);
    if (code == '\t') code = kSpace;
    if (code == kLineFeed) return AddFallback(kLineFeed, aSmartChar, aLayer);
    TGlyphContainer* glyph = nullptr;
    if (code != 0 && fFontContainer.GlyphByCodepoint(code, glyph) && glyph != nullptr)
        return AddGlyph(glyph, aSmartChar, code, true, aLayer);
    if (!fMissingChars.Contains(code)) fMissingChars.Add(code);
    return AddFallback(code, aSmartChar, aLayer);
}

TGlyphPositioning* TGlyphRun::AddGlyph(TGlyphContainer* aGlyph, TBaseLayer* aLayer) {
    return AddGlyph(aGlyph, nullptr, aGlyph->FirstCodePoint(), true, aLayer);
}

TGlyphPositioning* TGlyphRun::AddGlyph(TGlyphContainer* aGlyph, TSmartChar* aSmartChar,
                                       int32_t aOriginalCodepoint, bool aAllowGSUB,
                                       TBaseLayer* aLayer) {
    TBidiClass bidi = bcUnknown;
    if (const TUnicodeMapping* mapping = MappingOf(aOriginalCodepoint)) bidi = mapping->BidiClass;
    if (aOriginalCodepoint >= '0' && aOriginalCodepoint <= '9') bidi = bcLeftToRight;
    TOpenTypeScriptTag script;
    if (UnicodeScripts != nullptr && aOriginalCodepoint >= 0)
        script = UnicodeScripts->GetScript(aOriginalCodepoint);

    TScriptSegment* segment = nullptr;
    if (!fSegments.IsEmpty()) {
        TScriptSegment* last = fSegments.Last();
        if (!last->FeatureTagsOnly && last->LayerInstance().Matches(aLayer)) {
            if (IsRightToLeftScript(last->Script()) && bidi == bcLeftToRight) {
            } else if (IsRightToLeftScript(script) && last->BidiClass() == bcLeftToRight) {
            } else if (last->Count() > 0 && last->Items(last->Count() - 1)->IsNewLine()) {
            } else {
                if (IsScriptKind(last->Script()) && !IsScriptKind(script))
                    last->UpdateScriptAndDirection(script, bidi);
                if (IsScriptKind(script) || script == last->Script()) segment = last;
            }
        }
    }
    if (segment == nullptr) {
        TScriptSegment* previous = fSegments.IsEmpty() ? nullptr : fSegments.Last();
        segment = fSegments.AddNew<TScriptSegment>(this, script, bidi, aLayer);
        ++fLastInternalIndex;
        // Blanks that ended right-to-left text belong to the text that follows.
        if (segment->BidiClass() == bcLeftToRight && previous != nullptr) {
            while (previous->Count() > 0 &&
                   previous->Items(previous->Count() - 1)->OriginalCodepoint() == kSpace)
                segment->Slots().Add(previous->Slots().ExtractAt(previous->Count() - 1));
        }
    }
    auto* slot = segment->Slots().AddNew<TGlyphPositioning>(segment, aGlyph, aLayer, aSmartChar,
                                                            aOriginalCodepoint);
    slot->IncludeGSUB = aAllowGSUB;
    slot->SetBidiClass(bidi);
    return slot;
}

void TGlyphRun::AddString(const QString& aText, TBaseLayer* aLayer) {
    const QList<uint> text = aText.toUcs4();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        AddChar(int32_t(text[i]), nullptr, aLayer);
    }
}

void TGlyphRun::AddText(const QString& aText, TGlyphContainer* aActiveGlyph, TBaseLayer* aLayer) {
    const QList<uint> text = aText.toUcs4();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char32_t c = text[i];
        if (c != '/') {
            if (c != 0) AddChar(int32_t(c), nullptr, aLayer);
            ++i;
            continue;
        }
        QString token;
        qsizetype j = i + 1;
        for (; j < n; ++j) {
            const char32_t t = text[j];
            if (t >= 0x01 && t <= 0x1F) continue;
            if (!IsTokenChar(t)) break;
            token += QChar(char16_t(t));
        }
        const char32_t ender = j < n ? char32_t(text[j]) : 0;
        if (token.isEmpty()) {
            if (ender == '?') {
                TGlyphContainer* glyph = aActiveGlyph != nullptr ? aActiveGlyph : FirstGlyph();
                if (glyph != nullptr) AddGlyph(glyph, aLayer);
                i = j + 1;
            } else if (ender == '/') {
                AddChar('/', nullptr, aLayer);
                i = j + 1;
            } else {
                AddChar('/', nullptr, aLayer);
                i = i + 1;
            }
            continue;
        }
        if (token.startsWith(QLatin1String("otsettings"), Qt::CaseInsensitive)) {
            AddSettingsSegment(token.mid(10));
            i = ender == ' ' ? j + 1 : j;
            continue;
        }
        if (token == QLatin1String("newline")) {
            AddChar(kLineFeed, nullptr, aLayer);
            i = ender == ' ' ? j + 1 : j;
            continue;
        }
        TGlyphContainer* glyph = nullptr;
        if (fFontContainer.GlyphFromDefinition(token, glyph) && glyph != nullptr) {
            const int32_t code = glyph->FirstCodePoint();
            if (code > 0)
                AddChar(code, nullptr, aLayer);
            else
                AddGlyph(glyph, nullptr, -1, true, aLayer);
            i = ender == '\\' ? j + 1 : j;
        } else {
            // Not a glyph: the slash and the token's characters are plain text.
            AddChar('/', nullptr, aLayer);
            i = i + 1;
        }
    }
}

void TGlyphRun::AddSettingsSegment(const QString& aText) {
    TOpenTypeScriptTag script("latn");
    TBidiClass bidi = bcLeftToRight;
    if (!fSegments.IsEmpty()) {
        script = fSegments.Last()->Script();
        bidi = fSegments.Last()->BidiClass();
    }
    auto* segment = fSegments.AddNew<TScriptSegment>(this, script, bidi,
                                                     fFontContainer.LayerInstance().Layer());
    ++fLastInternalIndex;
    segment->FeatureTagsOnly = true;
    const QString settings = aText.trimmed();
    qsizetype pos = 0;
    bool first = true;
    while (pos < settings.size()) {
        const QChar sign = settings[pos++];
        qsizetype end = pos;
        while (end < settings.size() && settings[end] != '+' && settings[end] != '-')
            ++end;
        const QString item = settings.mid(pos, end - pos);
        pos = end;
        TOpenTypeFeatureTagRecList* list = nullptr;
        if (sign == '=' && first) {
            segment->ClearCurrentFeatureTags = true;
            list = &segment->FeatureTagsInclude();
        } else if (sign == '+') {
            list = &segment->FeatureTagsInclude();
        } else if (sign == '-') {
            list = &segment->FeatureTagsExclude();
        }
        first = false;
        if (list == nullptr) continue;
        TOpenTypeTag tag;
        if (item == QLatin1String("normalize"))
            list->AddFeature(TOpenTypeFeatureTagRec(kNormalizeFeatureMarker));
        else if (StrToTag(item, tag))
            list->AddFeature(TOpenTypeFeatureTagRec(tag));
    }
}

void TGlyphRun::Prepare(int32_t aTimeout) {
    fTimeout = aTimeout;
    fStartTime = fClock();
    if (IsScriptKind(fDefaultScript)) fDefaultScript = TOpenTypeScriptTag("latn");
    for (TScriptSegment* segment : fSegments) {
        if (IsScriptKind(segment->Script())) segment->SetScript(fDefaultScript);
        segment->FixBidi();
    }
}

bool TGlyphRun::OutOfTime() const {
    return fTimeout >= 1 && fClock() - fStartTime > fTimeout;
}

TGlyphPositioning* TGlyphRun::GetCurrent() const {
    for (TScriptSegment* segment : fSegments)
        for (TGlyphPositioning* slot : *segment)
            if (slot->IsCurrent) return slot;
    return nullptr;
}

QString TGlyphRun::ToText() const {
    QString result;
    bool openName = false;
    for (TScriptSegment* segment : fSegments) {
        for (TGlyphPositioning* slot : *segment) {
            const int32_t code = slot->OriginalCodepoint();
            QString text;
            if (code >= 1) {
                text = code == '/' ? QStringLiteral("//")
                                   : CodepointToDisplayString(fFontContainer.IsSymbol(), code);
            }
            // A name followed by a character the reader would take into it (or skip
            // inside it) is closed with the terminator the reader consumes.
            if (openName && !text.isEmpty() && text[0].unicode() >= 0x01 &&
                text[0].unicode() <= 0x7E && text[0] != '/')
                result += '\\';
            openName = code < 1;
            result += code >= 1 ? text : QStringLiteral("/") + slot->Glyph()->Name();
        }
    }
    return result;
}

}  // namespace qm
