#pragma once

#include <QColor>
#include <QString>
#include <vector>

class QWidget;

namespace qm {

// One text style of the rich-text views.
struct TRichTextStyle {
    QString Family;
    double PointSize = 10;
    bool Bold = false;
    QColor Color = Qt::black;
    bool Underline = false;
};

// The style indexes the simple markup uses.
enum TRichTextStyleIndex { rsPlain = 0, rsHeading1 = 1, rsHeading2 = 2, rsLink = 4 };

// The user-interface resources every window shares: the text styles of the
// rich-text views, whose font family is the system's.
class TResourceModule {
public:
    // Seven styles (3, 5 and 6 unused by the markup): plain 10 pt black,
    // heading 1 16 pt bold black, heading 2 12 pt bold navy, link 10 pt blue
    // underlined, each in the system font's family.
    TResourceModule();

    const std::vector<TRichTextStyle>& rvStyleGlobal() const { return fStyles; }

private:
    void DataModuleCreate();

    std::vector<TRichTextStyle> fStyles;
};

// The process's module, made on first use (main thread).
const TResourceModule& ResourceModule();

// Gives the window the system's font for windows and messages; its colours stay
// the style's. Qt sizes fonts for each screen itself: no density is asked.
void ApplySystemFontAndColor(QWidget* aForm);

}  // namespace qm
