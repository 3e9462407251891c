// The step buttons' hints: written where they hide neither picture nor caption.
#include <QIcon>
#include <QImage>
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/main/window/StepButton.h"

namespace qm {
namespace {

struct TInk {
    int Picture = 0;  // the step pictures are drawn in blues and greys-blue
    int Caption = 0;  // dark, not red
    int HintTop = -1, HintBottom = -1;  // rows with the hint's red
    int PictureTop = -1;
};

// The hint's red, also blended with the background at its edges (green and
// blue alike); the orange of a picture has far more green than blue.
bool Reddish(QRgb aPixel) {
    return qRed(aPixel) - std::max(qGreen(aPixel), qBlue(aPixel)) > 60 &&
           std::abs(qGreen(aPixel) - qBlue(aPixel)) < 20;
}

TInk InkOf(TStepButton& aButton) {
    aButton.resize(aButton.sizeHint().expandedTo(aButton.minimumSize()));
    const QImage image = aButton.grab().toImage();
    TInk ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (Reddish(pixel)) {
                if (ink.HintTop < 0) ink.HintTop = y;
                ink.HintBottom = y;
            } else if (qBlue(pixel) > qRed(pixel) + 30) {
                ++ink.Picture;
                if (ink.PictureTop < 0) ink.PictureTop = y;
            } else if (qGray(pixel) < 100) {
                ++ink.Caption;
            }
        }
    return ink;
}

// With its hint each button shows all of its picture and caption, the hint
// above them; without it the button is as it always was.
TEST(StepButton, TheHintHidesNeitherPictureNorCaption) {
    const QString pictures[] = {QStringLiteral(":/shell/steps/empty-template.svg"),
                                QStringLiteral(":/shell/steps/completed-template.svg"),
                                QStringLiteral(":/shell/steps/font.svg")};
    const QString captions[] = {QStringLiteral("Empty Template"),
                                QStringLiteral("Completed Template"), QStringLiteral("Font")};
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        TStepButton button(step, nullptr);
        button.setIconSize(QSize(48, 48));
        button.setIcon(QIcon(pictures[step - 1]));
        button.setText(captions[step - 1]);
        button.setAutoRaise(true);  // as on the tool bar: no panel unless pressed
        const TInk plain = InkOf(button);
        ASSERT_GT(plain.Picture, 50);
        ASSERT_GT(plain.Caption, 20);
        EXPECT_EQ(plain.HintTop, -1);

        button.SetShowStepHint(true);
        const TInk hinted = InkOf(button);
        if (step == 1) button.grab().save(test::ArtifactPath(QStringLiteral("step-hint.png")));
        ASSERT_GE(hinted.HintTop, 0);
        EXPECT_LT(hinted.HintBottom, hinted.PictureTop);
        EXPECT_EQ(hinted.Picture, plain.Picture);
        EXPECT_EQ(hinted.Caption, plain.Caption);
    }
}

}  // namespace
}  // namespace qm
