/*
 * Checks that the shared rich text styles and a plain window take their font family from Qt's
 * general system font, and that some styles add their own size, weight, colour or underline.
 */
#include <QFontDatabase>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/forms/ResourceModule.h"

namespace qm {
namespace {

TEST(ResourceModule, StylesTakeTheSystemFont) {
    const std::vector<TRichTextStyle>& styles = ResourceModule().rvStyleGlobal();
    // ASSERT, since the styles are indexed below and a shorter list would be read past its end.
    ASSERT_EQ(styles.size(), 7u);
    const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    for (const TRichTextStyle& style : styles)
        EXPECT_EQ(style.Family, family);
    EXPECT_EQ(styles[rsHeading1].PointSize, 16);
    EXPECT_TRUE(styles[rsHeading2].Bold);
    EXPECT_EQ(styles[rsHeading2].Color, QColor(0, 0, 0x80));
    EXPECT_TRUE(styles[rsLink].Underline);
}

TEST(ResourceModule, WindowsTakeTheSystemFont) {
    QWidget parent;
    ApplySystemFontAndColor(&parent);
    EXPECT_EQ(parent.font().family(),
              QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

}  // namespace
}  // namespace qm
