#include <QFontDatabase>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/forms/ResourceModule.h"

namespace qm {
namespace {

TEST(ResourceModule, StylesTakeTheSystemFont) {
    const std::vector<TRichTextStyle>& styles = ResourceModule().rvStyleGlobal();
    ASSERT_EQ(styles.size(), 7u);
    const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    for (const TRichTextStyle& style : styles)
        EXPECT_EQ(style.Family, family);
    EXPECT_EQ(styles[rsHeading1].PointSize, 16);
    EXPECT_TRUE(styles[rsHeading2].Bold);
    EXPECT_EQ(styles[rsHeading2].Color, QColor(0, 0, 0x80));
    EXPECT_TRUE(styles[rsLink].Underline);
}

TEST(ResourceModule, ScalingOfPixelArtwork) {
    struct TCase {
        int Value, PPI, ForPPI;
    };
    // Halves away from zero, as MulDiv rounds.
    for (const TCase& c : {TCase{100, 144, 150}, TCase{300, 96, 300}, TCase{1, 144, 2},
                           TCase{3, 144, 5}, TCase{-3, 144, -5}, TCase{300, 120, 375}}) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(ScaleForPPI(c.Value, c.PPI), c.ForPPI);
    }
}

TEST(ResourceModule, WindowsTakeTheSystemFont) {
    QWidget parent;
    ApplySystemFontAndColor(&parent);
    EXPECT_EQ(parent.font().family(),
              QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

}  // namespace
}  // namespace qm
