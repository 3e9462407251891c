#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "fontdata/types/GlyphModel.h"
#include "template/generation/TemplateToFontOptions.h"
#include "template/metrics/OpticalMetrics.h"

namespace qm {

class TAppSettings;
class TFontContainer;
class TFontTemplate;
class TGlyphContainer;

// The side bearings every glyph with outlines starts with, before the optical
// pass measures its own.
inline constexpr int32_t kDefaultLeftSideBearing = 60;
inline constexpr int32_t kDefaultRightSideBearing = 80;

// What the finished font is called.
struct TFinishedFontNames {
    QString Family;
    TFontSubfamilyStyle Style = fsfsRegular;
    QString Copyright;
};

// How the finishing passes talk to the run that sequences them: on the run's
// thread, each may be empty.
struct TFontFinisherHooks {
    // A progress text and its percentage of the whole run.
    std::function<void(const QString& aMessage, int32_t aValue)> Progress;
    // True once the run is cancelled: every later pass is skipped.
    std::function<bool()> Cancelled;
    // Called before the optical side bearings; it may raise.
    std::function<void()> BeforeSideBearings;
    // Called as each step of keeping the glyphs clear begins; it may raise.
    TClearingStepEvent ClearingStep;
};

// After the last page: turns the traced glyphs into a usable font. Rejects an
// almost empty result, removes specks, simplifies the outlines, fills gaps in
// the letter set, adds accent marks and a few derived punctuation glyphs,
// sorts, names and styles the font, fits the signature, computes the metrics
// and side bearings and copies the template's OS/2 ranges. Runs inside the
// font's update bracket; an exception of a pass reaches the caller.
class TFontFinisher {
public:
    // aOptions and aSettings outlive the finisher.
    TFontFinisher(TFontContainer& aFont, const TFontTemplate& aTemplate,
                  const TFinishedFontNames& aNames, const TTemplateToFontOptions& aOptions,
                  const TAppSettings& aSettings, TFontFinisherHooks aHooks);

    // aTracedGlyphs: the glyphs the pages gave. Empty when they were too few
    // (nothing is then changed), else None, also when cancelled on the way.
    TTemplateError Run(int32_t aTracedGlyphs);

    // Twice the erosion depth at which half of the glyph's ink is gone, in
    // font units; -1 for a glyph at most 2 units wide.
    static int32_t EstimatePenWidth(TGlyphContainer* aGlyph);
    // The error text of too few glyphs.
    static QString EmptyTemplateText(bool aSeveralPages);
    // Registers the finisher's texts with the translation engine.
    static void RegisterSnippets();

private:
    bool Going() const;
    void Progress(const QString& aMessage, int32_t aValue) const;
    double* StageTime(double TGenerationStageTimes::*aStage) const;

    void RemoveSpots();
    void RemoveElements(TGlyphContainer* aGlyph, double aMinDistance, double aMaxSize);
    void FilterOutlines();
    void MapMissingCase();
    void AddMarksAndDerivedGlyphs();
    void SetNaming();
    void SetStyle();
    void FitSignature();
    void CalculateSideBearings();
    void SetOS2Values();

    TFontContainer& fFont;
    const TFontTemplate& fTemplate;
    const TFinishedFontNames fNames;
    const TTemplateToFontOptions& fOptions;
    const TAppSettings& fSettings;
    const TFontFinisherHooks fHooks;
};

}  // namespace qm
