// Whole DejaVu fonts read into the glyph model, linked, written back and
// checked by fontTools (tools/glyf_oracle.py): records, decomposition,
// flattening, the maxp maxima and the boxes.
#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>

#include "glyph/GlyfTestFont.h"
#include "glyph/GlyphTestSupport.h"

namespace qm::test {
namespace {

// The test body appends each entry to the dejavu directory, so an entry has to be a bare file
// name.
const char* const kDejaVuFonts[] = {
    "DejaVuSans.ttf",
    "DejaVuSans-Bold.ttf",
    "DejaVuSerif.ttf",
    "DejaVuSansMono-Bold.ttf",
};

// The points of all contours run together into one flat list of [x, y] pairs. Contour limits and
// on-curve flags are left out, so the order of contours and points carries the meaning.
QJsonArray PointsOf(const TOutlineBase& aOutline) {
    TOutlineContours contours;
    aOutline.ConvertToSimple(contours);
    QJsonArray points;
    for (const TContour* c : contours)
        for (const TTrueTypePoint* p : *c)
            points.append(QJsonArray{p->Coordinate.X, p->Coordinate.Y});
    return points;
}

// The order is left, top, right, bottom, and the boxes below rely on it twice for each glyph.
QJsonArray BoxArray(const TDoubleRect& aBox) {
    return QJsonArray{aBox.Left, aBox.Top, aBox.Right, aBox.Bottom};
}

class GlyfFontRoundTripTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GlyfFontRoundTripTest, AgreesWithFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QString file = QStringLiteral("/usr/share/fonts/truetype/dejavu/") + GetParam();
    QM_REQUIRE_FILE(file);
    const TGlyfTable source = ReadGlyfTable(file);
    ASSERT_FALSE(source.Records.empty());

    TFontContainer font;
    LoadGlyfTable(font, source);

    const QString dir = TempDir();
    const QString records = dir + QStringLiteral("/records.bin");
    {
        // The inner scope destroys the QFile, which flushes and closes it, so the records are
        // complete on disk before the oracle process starts. They are written before flattening
        // and therefore still describe composites by their components.
        QFile out(records);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(DumpRecords(WriteGlyfTable(font)));
    }

    QJsonArray boxes;
    QJsonObject decomposed;
    // Slots 0 and 1 hold points and contours of glyphs that are not composite. Slots 2 to 5 hold
    // points, contours, component elements and component depth of composites. A slot that no glyph
    // raises stays 0.
    std::array<int32_t, 6> maxima{};
    for (TGlyphContainer* glyph : font) {
        TOutlineBase& outline = *glyph->MainOutline();
        // Each entry ends up with eight numbers: four from BoundingBox, then four from
        // BoundingBoxInk. Entries carry no glyph index, so they stand in the font's iteration
        // order.
        QJsonArray box = BoxArray(outline.BoundingBox());
        for (const QJsonValue v : BoxArray(outline.BoundingBoxInk()))
            box.append(v);
        boxes.append(box);
        if (outline.GlyphType() == gtComposite) {
            decomposed[QString::number(glyph->GlyphIndex())] = PointsOf(outline);
            maxima[2] = std::max(maxima[2], outline.NumberOfCompositePoints());
            maxima[3] = std::max(maxima[3], outline.NumberOfCompositeContours());
            maxima[4] = std::max(maxima[4], outline.NumberOfComponentsElements());
            maxima[5] = std::max(maxima[5], outline.NumberOfComponentDepth());
        } else {
            maxima[0] = std::max(maxima[0], outline.NumberOfPoints());
            maxima[1] = std::max(maxima[1], outline.NumberOfContours());
        }
    }
    // Flattening changes the outlines, so it runs after all else was recorded.
    // A flattened glyph keeps its points, so glyphs that use it later see the
    // same shapes.
    QJsonObject flattened;
    for (TGlyphContainer* glyph : font) {
        TOutlineBase& outline = *glyph->MainOutline();
        if (outline.GlyphType() != gtComposite) continue;
        outline.FlattenComponents();
        // Depth and points are both read after FlattenComponents, so they describe the flattened
        // outline.
        flattened[QString::number(glyph->GlyphIndex())] =
            QJsonObject{{"depth", outline.NumberOfComponentDepth()}, {"points", PointsOf(outline)}};
    }

    QJsonObject result{
        {"records", records},
        {"boxes", boxes},
        {"decomposed", decomposed},
        {"flattened", flattened},
        {"maxp", QJsonArray{maxima[0], maxima[1], maxima[2], maxima[3], maxima[4], maxima[5]}}};
    const QString resultFile = dir + QStringLiteral("/result.json");
    {
        QFile out(resultFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(result).toJson(QJsonDocument::Compact));
    }
    // The script gets the font and the result file as arguments; the path of the records travels
    // inside the result.
    const ProcessResult oracle = RunProcess(
        PythonPath(), {QStringLiteral(QM_SOURCE_DIR "/tools/glyf_oracle.py"), file, resultFile});
    ASSERT_EQ(oracle.ExitCode, 0) << oracle.StdErr.toStdString();
    const QJsonObject verdict = QJsonDocument::fromJson(oracle.StdOut).object();
    for (const QJsonValue e : verdict["errors"].toArray())
        ADD_FAILURE() << e.toString().toStdString();
    // Output that is not JSON parses to an empty object and so reports no errors. The counts then
    // read as 0 and fail the lower bounds below, which keeps such a run from passing.
    const QJsonObject checked = verdict["checked"].toObject();
    EXPECT_GT(checked["composite"].toInt(), 100);
    EXPECT_GT(checked["simple"].toInt(), 1000);
    EXPECT_EQ(checked["boxes"].toInt(), font.Count());
    std::cout << GetParam() << ": "
              << QJsonDocument(checked).toJson(QJsonDocument::Compact).toStdString() << std::endl;
}

INSTANTIATE_TEST_SUITE_P(DejaVu, GlyfFontRoundTripTest, ::testing::ValuesIn(kDejaVuFonts));

}  // namespace
}  // namespace qm::test
