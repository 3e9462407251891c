/*
 * Helpers that the positioning tests share: they prepare a font with named glyphs, a weight axis
 * and masters, catch written bytes, and question fontTools. The axis must be added before a master
 * is requested on it.
 */
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "rtl/Streams.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {

// Runs the fontTools side of the positioning tests in aMode with aRequest as input.
inline QJsonDocument RunGposOracle(const QString& aMode, const QJsonDocument& aRequest) {
    const QString script = QStringLiteral(QM_SOURCE_DIR "/tests/layout/gpos/pairpos_oracle.py");
    const ProcessResult result = RunProcess(PythonPath(), {script, aMode}, aRequest.toJson());
    // A failing script is recorded without leaving the function; the caller still gets whatever
    // its output parses to.
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut);
}

inline void NameGlyphs(TFontContainer& aFont, const QStringList& aNames) {
    // Each name's place in the list becomes its glyph index.
    aFont.SetGlyphCount(aNames.size());
    for (qsizetype i = 0; i < aNames.size(); ++i)
        aFont.Items(i)->SetName(aNames[i]);
}

inline void AddWeightAxis(TFontContainer& aFont) {
    TVariationAxis* axis = aFont.VariationAxes().AddVariationAxis();
    axis->InitByTag(TTag("wght"));
    axis->minValue = 100;
    axis->defaultValue = 400;
    axis->maxValue = 900;
    aFont.VariationAxes().RebuildIds();
    // Index 0 assumes that this is the font's first axis. Normalised, 100 is -1, 400 is 0 and 900
    // is 1.
    aFont.FontMasters().AddVariationAxis(0);
}

// A master at a normalised weight.
inline TFontMaster* MasterAt(TFontContainer& aFont, double aWeight) {
    TVarTuple tuple;
    tuple.Add(aWeight);
    return aFont.FontMasters().ForceMaster(tuple, false);
}

inline QByteArray BytesOf(const std::function<void(TStream&)>& aWriter) {
    TMemoryStream stream;
    aWriter(stream);
    return stream.Bytes();
}

}  // namespace qm::test
