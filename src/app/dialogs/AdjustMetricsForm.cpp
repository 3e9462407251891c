/*
 * Lays out the dialog for the automatic spacing pass and draws its two-line preview. Values travel
 * from the settings into the controls through the bindings, from the controls into the drawing,
 * and back into the settings when Finalize is called. The drawing shapes the text once, draws it
 * with its present advances, then changes those advances by the optical pair values and draws the
 * same run again further down. The constructor neither loads the settings nor draws, so Initialize
 * has to follow it.
 */
#include "app/dialogs/AdjustMetricsForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/RadioGroup.h"
#include "app/desktop/HelpFiles.h"
#include "app/dialogs/DialogButtonBox.h"
#include "app/forms/ResourceModule.h"
#include "core/settings/AppSettings.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/registries/OpenTypeFeatures.h"
#include "fontdata/types/DrawingOptions.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/drawing/GlyphDrawing.h"
#include "glyph/layers/OutlineMetrics.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingCaches.h"
#include "rtl/Format.h"
#include "rtl/MathUtils.h"
#include "rtl/StrUtils.h"
#include "template/metrics/OpticalMetrics.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {

constexpr int kMaxPreviewText = 20;
const QString kDefaultPreviewText = QStringLiteral("Preview Text");
// The preview's type size: 28 pixels at 96 dpi.
constexpr double kPreviewPixels = 28;
constexpr int kMarginX = 16;
// Kept free above and below the type, so the text has 24 pixels less than the picture's height.
constexpr int kMarginY = 12;
constexpr int kPreviewWidth = 460;
// The picture's height for a font of usual metrics, and the most it grows to
// for a font whose lines reach further (beyond it, the type shrinks).
constexpr int kPreviewHeight = 110;
constexpr int kMaxPreviewHeight = 330;

}  // namespace

// The layer, the font and the settings are held by pointer or reference and must outlive the
// dialog.
TAdjustMetricsForm::TAdjustMetricsForm(QWidget* aOwner, TBaseLayer* aLayer, TFontContainer& aFont,
                                       TAppSettings& aSettings)
    : TOVBaseForm(aOwner),
      fLayer(aLayer),
      fFont(aFont),
      fSettings(aSettings),
      fOpticalMetrics(std::make_unique<TOpticalMetrics>(&aFont, aLayer)),
      fFeatureTags(std::make_unique<TOpenTypeFeatureTagRecList>()),
      fShapingCaches(std::make_unique<TShapingCaches>()) {
    // This list is what the preview's shaping applies, so the first line includes the font's
    // kerning.
    fFeatureTags->AddKernFeature();
    setWindowTitle(QStringLiteral("Adjust Metrics"));
    ApplySystemFontAndColor(this);
    auto* layout = new QVBoxLayout(this);
    auto* factorRow = new QHBoxLayout;
    auto* factorLabel =
        new QLabel(QStringLiteral("Glyph spacing &factor (usually between 20 and 30)"), this);
    factorLabel->setObjectName(QStringLiteral("lblFactor"));
    seFactor = new QSpinBox(this);
    seFactor->setObjectName(QStringLiteral("seFactor"));
    // The preview turns the factor into a share of the em: the top value 50 becomes 50 / 100 * 1.1
    // = 0.55.
    seFactor->setRange(0, 50);
    factorLabel->setBuddy(seFactor);
    factorRow->addWidget(factorLabel);
    factorRow->addWidget(seFactor);
    factorRow->addStretch(1);
    layout->addLayout(factorRow);
    rgFigures = new TRadioGroup(this);
    rgFigures->setObjectName(QStringLiteral("rgFigures"));
    rgFigures->setTitle(QStringLiteral("Set character width for &digits as"));
    rgFigures->SetItems(
        {QStringLiteral("Tabular figures"), QStringLiteral("Proportional figures")});
    layout->addWidget(rgFigures);

    auto* preview = new QGroupBox(this);
    preview->setObjectName(QStringLiteral("gbPreview"));
    auto* previewLayout = new QGridLayout(preview);
    imgPreview = new QLabel(preview);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setFixedSize(kPreviewWidth, kPreviewHeight);
    previewLayout->addWidget(imgPreview, 0, 0, 1, 3);
    auto* textLabel = new QLabel(QStringLiteral("&Preview Text:"), preview);
    textLabel->setObjectName(QStringLiteral("lblPreviewText"));
    edPreviewText = new QLineEdit(preview);
    edPreviewText->setObjectName(QStringLiteral("edPreviewText"));
    edPreviewText->setMaxLength(kMaxPreviewText);
    textLabel->setBuddy(edPreviewText);
    btnUpdate = new QPushButton(QStringLiteral("Update"), preview);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    previewLayout->addWidget(textLabel, 1, 0);
    previewLayout->addWidget(edPreviewText, 1, 1);
    previewLayout->addWidget(btnUpdate, 1, 2);
    lblInfo = new QLabel(preview);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    previewLayout->addWidget(lblInfo, 2, 0, 1, 3);
    auto* hint = new QLabel(
        QStringLiteral("In the preview, the first line shows the current metrics, while the "
                       "second line is a rough preview based on the provided spacing factor."),
        preview);
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);
    previewLayout->addWidget(hint, 3, 0, 1, 3);
    layout->addWidget(preview);

    layout->addWidget(new TDialogButtonBox(this, [] { return hcAdjustMetrics; }));
    // The preview follows this button alone; a new factor, digit width or text shows after the
    // next press.
    connect(btnUpdate, &QPushButton::clicked, this, &TAdjustMetricsForm::UpdatePreview);

    // The bindings tie each control to its setting for both directions, so a control added here is
    // covered by Initialize and Finalize alike.
    fBindings.Add(seFactor, &TAppSettings::AutoMetricsOpticalFactor);
    // 0 tabular, 1 proportional figures.
    fBindings.Add(
        [this](const TAppSettings& aSettings) {
            // A stored value other than 1 selects tabular figures, and storing writes back 0 or 1.
            rgFigures->SetItemIndex(aSettings.AutoMetricsOpticalFigures == 1 ? 1 : 0);
        },
        [this](TAppSettings& aSettings) {
            aSettings.AutoMetricsOpticalFigures = rgFigures->ItemIndex() == 1 ? 1 : 0;
        });
    fBindings.Add(edPreviewText, &TAppSettings::AutoMetricsOpticalPreview);
    AfterConstruction();
}

// Defined here, where the classes behind the unique_ptr members are complete; the header only
// declares them forward.
TAdjustMetricsForm::~TAdjustMetricsForm() = default;

// The controls must be loaded first, because UpdatePreview reads its factor, figures and text from
// them and not from the settings.
void TAdjustMetricsForm::Initialize() {
    fBindings.Load(fSettings);
    UpdatePreview();
}

// Writes whatever the controls hold, so the caller must leave it out after Cancel.
void TAdjustMetricsForm::Finalize() {
    fBindings.Store(fSettings);
}

// Rebuilds the picture and the three lists that describe it from the controls' present state. The
// settings are not touched.
void TAdjustMetricsForm::UpdatePreview() {
    const int32_t factor = seFactor->value();
    lblInfo->setText(QStringLiteral("Preview based on glyph spacing factor ") +
                     QString::number(factor));
    QString text = edPreviewText->text();
    // A blank text would draw nothing, so the default stands in; the edit box itself keeps what
    // was typed.
    if (Trim(text).isEmpty()) text = kDefaultPreviewText;

    TOpticalMetrics& metrics = *fOpticalMetrics;
    metrics.SetRasterHeight(100);
    // Factor 25 gives 0.275 here, while the next call takes the plain 25.
    metrics.SetUpemPerc(factor / 100.0 * 1.1);
    metrics.SetFaultFactor1(factor);
    metrics.Figures = rgFigures->ItemIndex() == 1 ? 1 : 0;
    // The metrics object is kept between updates, so it is cleared after the new parameters are
    // set and before the first pair is asked for below.
    metrics.Clear();

    // At least 1, as the scale divides by it.
    const int32_t upem = std::max<int32_t>(1, fFont.GlobalMetrics().UnitsPerEm());
    // Pixels per font unit: 1000 units per em give 2688 / 72000, about 0.0373, and so an em of
    // about 37 pixels.
    double scale = 96.0 * kPreviewPixels / (72.0 * upem);
    const TVariationMetrics& lineMetrics = fFont.FontMasters().DefaultMaster()->Metrics();
    const double ascender =
        std::max(0.0, double(fFont.FontMasters().DefaultMaster()->MetricsEx().Ascender()));
    // Each line takes the font's whole line (the layout puts the baseline the
    // win ascent below the line's top), the second starting 1.25 ascenders
    // below the first. A generated font's ascent and descent reach as far as
    // its tallest and deepest ink, often well beyond the em: the picture
    // grows to show the second line whole.
    const double lineUnits =
        std::max(0.0, double(lineMetrics.WinAscent()) - double(lineMetrics.WinDescent()));
    // The offset of the second line plus one whole line. With ascender 800, 1200 line units and
    // scale 0.0373 this is 37 + 44.8 = 81.8 pixels.
    const auto linesHeight = [&](double aScale) {
        return Round(ascender * 1.25 * aScale) + lineUnits * aScale;
    };
    constexpr int kMaxLines = kMaxPreviewHeight - 2 * kMarginY;
    // The type shrinks once the lines pass 330 - 24 = 306 pixels: a height of 400 multiplies the
    // scale by 0.765. Everything drawn below must use this reduced scale.
    if (linesHeight(scale) > kMaxLines) scale *= kMaxLines / linesHeight(scale);
    // The 81.8 pixels of the example round up to 82 and make 106 with the margins, which the lower
    // bound lifts to 110.
    const int height = std::clamp(int(std::ceil(linesHeight(scale))) + 2 * kMarginY, kPreviewHeight,
                                  kMaxPreviewHeight);
    // Resized before the bitmap is made, since the bitmap takes its size from the label.
    imgPreview->setFixedSize(kPreviewWidth, height);
    QImage bitmap(imgPreview->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the whole picture is filled before anything is drawn.
    bitmap.fill(palette().color(QPalette::Window));
    {
        // The block ends this painter before DrawGlyphRun draws on the same bitmap.
        QPainter painter(&bitmap);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(0, 0, bitmap.width() - 1, 0);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 1, bitmap.width() - 1, 1);
    }
    const TRect area{kMarginX, kMarginY, bitmap.width() - kMarginX, bitmap.height() - kMarginY};

    TOutlineDrawOptions options;
    options.InitEx(96);
    options.GlyphOutlineMode = gomFMX_Winding;
    options.DrawLine = false;
    options.FillColor = 0xFF000000;
    TGlyphRunColors colors;
    colors.KeepFillColor = true;

    // The shaping caches outlive the run, so later updates can use them again.
    TGlyphRun run(fFont, rtNone, fShapingCaches.get());
    run.AddText(text, nullptr, fLayer);
    run.Prepare(0);
    // Features are applied once; the second line uses the same slots and glyphs.
    for (TScriptSegment* segment : run)
        fFont.FeatureSet().ApplyToRun(*segment, *fFeatureTags, 0, false);
    run.CalcPositions(area, scale, TPointF{double(kMarginX), double(kMarginY)}, true, false,
                      wmHorizontalTB, lineMetrics, true, false, gdmMonochrome);
    // The first line must be drawn before the loop below changes the advances of the run it shares
    // with the second.
    DrawGlyphRun(bitmap, run, nullptr, colors, options, scale, QRectF());

    run.ResetPositions();
    fAdjustments.clear();
    fCodepoints.clear();
    fGlyphNames.clear();
    for (TScriptSegment* segment : run) {
        // Pairs are formed inside a segment only, so its first slot adds no adjustment: five slots
        // in one segment give four entries, split into three and two they give three.
        TGlyphPositioning* previous = nullptr;
        for (TGlyphPositioning* slot : *segment) {
            fCodepoints.push_back(slot->OriginalCodepoint());
            fGlyphNames << slot->GlyphName();
            if (previous != nullptr) {
                int32_t adjustment = 0;
                const TKernPair* pair = metrics.KernValueOfChars(previous->OriginalCodepoint(),
                                                                 slot->OriginalCodepoint());
                if (pair != nullptr && pair->Found && previous->Glyph() && slot->Glyph()) {
                    // The pair's value less the two side bearings that already lie between the
                    // glyphs. A value of 100 with bearings of 40 and 30 adds 30; a value of 50
                    // takes 20 away.
                    adjustment = pair->Value - previous->Glyph()->DefaultMetrics()->IntValueRSB() -
                                 slot->Glyph()->DefaultMetrics()->IntValueLSB();
                    // The earlier slot carries the change, which shifts this slot and those placed
                    // after it.
                    previous->XAdvance = int16_t(previous->XAdvance + adjustment);
                }
                // Recorded even when it is 0, to keep the entries in step with the slots.
                fAdjustments.push_back(adjustment);
            }
            previous = slot;
        }
    }
    // Uses the same rounding as linesHeight, so the second line ends inside the height computed
    // from it: in the example it starts at 12 + 37 = 49.
    const double secondTop = kMarginY + Round(ascender * 1.25 * scale);
    run.CalcPositions(area, scale, TPointF{float(kMarginX), float(secondTop)}, true, false,
                      wmHorizontalTB, lineMetrics, true, false, gdmMonochrome);
    DrawGlyphRun(bitmap, run, nullptr, colors, options, scale, QRectF());
    fPreview = bitmap;
    imgPreview->setPixmap(QPixmap::fromImage(bitmap));
}

}  // namespace qm
