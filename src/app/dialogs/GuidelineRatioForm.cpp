/*
 * Edits the proportions that divide a template's page and its cells, with a live preview of both.
 * Initialize loads the template's values into the controls through SetRatios, and Finalize writes
 * them back through Ratios. In between, changes stay in the controls: a change asks a paint box to
 * update, and its drawing function reads Ratios afresh. The drawing functions know nothing of the
 * form; they turn relative numbers into lines by adding them up from the top and dividing by their
 * total.
 */
#include "app/dialogs/GuidelineRatioForm.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>

#include "app/desktop/HelpFiles.h"
#include "app/dialogs/DialogButtonBox.h"
#include "app/forms/ResourceModule.h"
#include "rtl/MathUtils.h"
#include "template/model/FontTemplate.h"
#include "template/pages/TemplatePainter.h"

namespace qm {

namespace {

// The values are also the indexes of the items in cbCaptionPosition, so both lists must keep the
// same order.
enum TCaptionPosition { cpTop, cpLeft, cpBottom, cpRight, cpNone };

// A white area that a drawing function fills.
class TPaintBox final : public QWidget {
public:
    // aDraw is kept and called at each paint with the current size. It must not be empty, as
    // calling an empty std::function throws.
    TPaintBox(QWidget* aParent, std::function<void(QPainter&, const QSize&)> aDraw)
        : QWidget(aParent), fDraw(std::move(aDraw)) {
        setMinimumSize(140, 200);
    }

protected:
    // Nothing is cached here, so a plain update() is enough to show changed values.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        fDraw(painter, size());
    }

private:
    std::function<void(QPainter&, const QSize&)> fDraw;
};

// The white area with the black frame 6 pixels in from the sides and 5 from
// top and bottom; the frame's rectangle.
QRect DrawFrame(QPainter& aPainter, const QSize& aSize) {
    aPainter.fillRect(QRect(QPoint(0, 0), aSize), Qt::white);
    // A box of 140 x 200 gives a frame of 128 x 190 at (6, 5).
    const QRect frame(6, 5, aSize.width() - 12, aSize.height() - 10);
    aPainter.setPen(Qt::black);
    aPainter.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect paints one pixel beyond the given width and height; the
    // adjustment keeps the outline inside the frame.
    aPainter.drawRect(frame.adjusted(0, 0, -1, -1));
    return frame;
}

}  // namespace

// Draws the lower border of one band. aSum carries the ratios added so far from call to call, so
// the calls must go from top to bottom and start with a sum of 0. With a ratio of 1, a total of 4
// and a height of 190, the line lies 48 pixels below the top.
void DrawRatioLine(QPainter& aPainter, const QRect& aRect, int32_t aRatio, const QString& aLabel,
                   int32_t aTotal, int32_t& aSum) {
    if (aRatio != 0) aSum += aRatio;
    // Values read from a template file may cancel out to a zero total.
    if (aSum == 0 || aSum == aTotal || aTotal == 0) return;
    const int y = aRect.top() + int(Round(double(aSum) / aTotal * aRect.height()));
    aPainter.setPen(Qt::black);
    aPainter.drawLine(aRect.left(), y, aRect.right(), y);
    // The label's rectangle reaches 20 pixels above and below the line, which centres the text on
    // it.
    aPainter.drawText(QRect(aRect.left(), y - 20, aRect.width(), 40),
                      Qt::AlignCenter | Qt::TextSingleLine, aLabel);
}

// Centres the text on (aX, aY). The painter turns around the text's top-left corner, so that
// corner is worked out first. For a text of 60 x 16 at 90 degrees it lies 8 to the left and 30
// below, and the text runs upward; at 270 it lies 8 to the right and 30 above, and the text runs
// downward.
void DrawRotatedText(QPainter& aPainter, int aAngle, int aX, const QString& aText, int aY) {
    const QFontMetrics metrics(aPainter.font());
    const int width = metrics.horizontalAdvance(aText);
    const int height = metrics.height();
    // Where the text's top-left corner lands, rotated with the text.
    int x = aX, y = aY;
    switch (aAngle) {
        case 90:
            x -= height / 2;
            y += width / 2;
            break;
        case 180:
            x += width / 2;
            y += height / 2;
            break;
        case 270:
            x += height / 2;
            y -= width / 2;
            break;
        default:
            x -= width / 2;
            y -= height / 2;
            break;
    }
    // The shift and the turn must not reach the caller's later drawing; restore() below takes them
    // back.
    aPainter.save();
    aPainter.translate(x, y);
    // Angles count counter-clockwise; Qt turns clockwise.
    aPainter.rotate(-aAngle);
    aPainter.drawText(QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      aText);
    aPainter.restore();
}

// The total is the sum of the two parts, so only their proportion counts: 1 and 3 look like 10 and
// 30. With both at zero just the frame is drawn.
void DrawPagePreview(QPainter& aPainter, const QSize& aSize, const TGuidelineRatios& aRatios) {
    const QRect frame = DrawFrame(aPainter, aSize);
    int32_t sum = 0;
    DrawRatioLine(aPainter, frame, aRatios.PageRatioTopHeader, QStringLiteral("Header"),
                  aRatios.PageRatioTopHeader + aRatios.PageRatioHeaderBottom, sum);
}

// Cuts the caption band off one side of the frame first; the guidelines then divide only what is
// left. aColumns enters through the band's share of the cell.
void DrawCellPreview(QPainter& aPainter, const QSize& aSize, const TGuidelineRatios& aRatios,
                     int32_t aColumns) {
    QRect rect = DrawFrame(aPainter, aSize);
    const QString caption = QStringLiteral("Caption");
    const double share =
        CaptionBandShare(aRatios.CellRatioCaption, aRatios.CellCaptionPosition, aColumns);
    switch (aRatios.CellCaptionPosition) {
        case cpTop: {
            // With a frame of 190 pixels from y = 5 and a share of 0.2, the band is 38 high: the
            // caption is centred at 24 and the rest of the cell begins at 43.
            const double band = share * rect.height();
            DrawRotatedText(aPainter, 0, rect.center().x(), caption,
                            rect.top() + int(Round(band / 2)));
            // Moving one edge leaves the opposite one in place, so the rectangle shrinks by the
            // band. The other cases do the same on their own side.
            rect.setTop(rect.top() + int(Round(band)));
            aPainter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
            break;
        }
        case cpLeft: {
            const double band = share * rect.width();
            // On the left the caption reads upward; on the right, with 270, it reads downward.
            DrawRotatedText(aPainter, 90, rect.left() + int(Round(band / 2)), caption,
                            rect.center().y());
            rect.setLeft(rect.left() + int(Round(band)));
            aPainter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
            break;
        }
        case cpBottom: {
            const double band = share * rect.height();
            DrawRotatedText(aPainter, 0, rect.center().x(), caption,
                            rect.bottom() - int(Round(band / 2)));
            rect.setBottom(rect.bottom() - int(Round(band)));
            aPainter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
            break;
        }
        case cpRight: {
            const double band = share * rect.width();
            DrawRotatedText(aPainter, 270, rect.right() - int(Round(band / 2)), caption,
                            rect.center().y());
            rect.setRight(rect.right() - int(Round(band)));
            aPainter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
            break;
        }
        // Without a caption, or with an unknown position, the guidelines use the whole frame.
        default:
            break;
    }
    // The last band counts in the total but has no line of its own, since it ends at the bottom
    // edge. Bands of 10, 20, 30, 20 and 20 put the four lines at 10, 30, 60 and 80 percent.
    const int32_t total = aRatios.CellRatioHeaderAscender + aRatios.CellRatioAscenderxHeight +
                          aRatios.CellRatioxHeightBaseline + aRatios.CellRatioBaselineDescender +
                          aRatios.CellRatioDescenderBottom;
    // Shared by the four calls below, whose order is therefore part of the result.
    int32_t sum = 0;
    DrawRatioLine(aPainter, rect, aRatios.CellRatioHeaderAscender, QStringLiteral("Ascender"),
                  total, sum);
    DrawRatioLine(aPainter, rect, aRatios.CellRatioAscenderxHeight, QStringLiteral("x-Height"),
                  total, sum);
    DrawRatioLine(aPainter, rect, aRatios.CellRatioxHeightBaseline, QStringLiteral("Baseline"),
                  total, sum);
    DrawRatioLine(aPainter, rect, aRatios.CellRatioBaselineDescender, QStringLiteral("Descender"),
                  total, sum);
}

TGuidelineRatioForm::TGuidelineRatioForm(TFontTemplate& aTemplate, int32_t aColumns,
                                         QWidget* aParent)
    : TOVBaseForm(aParent), TheFontTemplate(aTemplate), fColumns(aColumns) {
    setWindowTitle(QStringLiteral("Positioning"));
    ApplySystemFontAndColor(this);
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    layout->addLayout(groups);

    auto* page = new QGroupBox(QStringLiteral(" Page Ratios "), this);
    page->setObjectName(QStringLiteral("gbPageRatios"));
    auto* pageLayout = new QGridLayout(page);
    sePageTopHeader = new QSpinBox(page);
    sePageTopHeader->setObjectName(QStringLiteral("sePageTopHeader"));
    sePageHeaderBottom = new QSpinBox(page);
    sePageHeaderBottom->setObjectName(QStringLiteral("sePageHeaderBottom"));
    // The preview shows what the controls hold now, not what the template has stored.
    pbPage = new TPaintBox(page, [this](QPainter& aPainter, const QSize& aSize) {
        DrawPagePreview(aPainter, aSize, Ratios());
    });
    pbPage->setObjectName(QStringLiteral("pbPage"));
    const auto label = [](QWidget* aParent, const char* aName, const QString& aText) {
        auto* result = new QLabel(aText, aParent);
        result->setObjectName(QString::fromLatin1(aName));
        return result;
    };
    pageLayout->addWidget(label(page, "lblPageTop", QStringLiteral("Top")), 0, 0);
    pageLayout->addWidget(sePageTopHeader, 1, 0);
    pageLayout->addWidget(label(page, "lblPageHeader", QStringLiteral("Header")), 2, 0);
    pageLayout->addWidget(sePageHeaderBottom, 3, 0);
    pageLayout->addWidget(label(page, "lblPageBottom", QStringLiteral("Bottom")), 4, 0);
    pageLayout->addWidget(pbPage, 0, 1, 6, 1);
    // The empty last row takes the spare height, so the boxes and labels stay together at the top
    // beside the taller preview.
    pageLayout->setRowStretch(5, 1);
    groups->addWidget(page);

    auto* cell = new QGroupBox(QStringLiteral(" Cell Ratios "), this);
    cell->setObjectName(QStringLiteral("gbCellRatios"));
    auto* cellLayout = new QGridLayout(cell);
    cbCaptionPosition = new QComboBox(cell);
    cbCaptionPosition->setObjectName(QStringLiteral("cbCaptionPosition"));
    // The item's index is what Ratios stores as the caption position.
    cbCaptionPosition->addItems({QStringLiteral("Top"), QStringLiteral("Left"),
                                 QStringLiteral("Bottom"), QStringLiteral("Right"),
                                 QStringLiteral("None")});
    seCaptionRatio = new QDoubleSpinBox(cell);
    seCaptionRatio->setObjectName(QStringLiteral("seCaptionRatio"));
    seCaptionRatio->setRange(0, 100);
    const char* bandNames[] = {"seHeaderAscender", "seAscenderxHeight", "sexHeightBaseline",
                               "seBaselineDescender", "seDescenderBottom"};
    const char* labelNames[] = {"lblCellAscender", "lblCellxHeight", "lblCellBaseline",
                                "lblCellDescender", "lblCellBottom"};
    const QString labels[] = {QStringLiteral("Ascender"), QStringLiteral("x-Height"),
                              QStringLiteral("Baseline"), QStringLiteral("Descender"),
                              QStringLiteral("Bottom")};
    cellLayout->addWidget(label(cell, "lblCellTop", QStringLiteral("Top")), 0, 0);
    cellLayout->addWidget(cbCaptionPosition, 1, 0);
    cellLayout->addWidget(label(cell, "lblCellCaption", QStringLiteral("Caption")), 2, 0);
    cellLayout->addWidget(seCaptionRatio, 3, 0);
    // Boxes go to rows 4, 6, 8, 10 and 12 and their labels to the rows between, 5 to 13. A box
    // thus stands between the names of the two guidelines whose distance it sets.
    for (int i = 0; i < 5; ++i) {
        fBandBoxes[i] = new QSpinBox(cell);
        fBandBoxes[i]->setObjectName(QString::fromLatin1(bandNames[i]));
        cellLayout->addWidget(fBandBoxes[i], 4 + 2 * i, 0);
        cellLayout->addWidget(label(cell, labelNames[i], labels[i]), 5 + 2 * i, 0);
    }
    pbCell = new TPaintBox(cell, [this](QPainter& aPainter, const QSize& aSize) {
        DrawCellPreview(aPainter, aSize, Ratios(), fColumns);
    });
    pbCell->setObjectName(QStringLiteral("pbCell"));
    cellLayout->addWidget(pbCell, 0, 1, 15, 1);
    groups->addWidget(cell);

    // A spin box stops at 99 by default and would cut larger ratios; the lower limit of 0 keeps
    // negative ones out of the previews.
    for (QSpinBox* box : {sePageTopHeader, sePageHeaderBottom})
        box->setRange(0, 1000);
    for (QSpinBox* box : fBandBoxes)
        box->setRange(0, 1000);
    connect(sePageTopHeader, &QSpinBox::valueChanged, pbPage, qOverload<>(&QWidget::update));
    connect(sePageHeaderBottom, &QSpinBox::valueChanged, pbPage, qOverload<>(&QWidget::update));
    // Used by the caption controls and the five band boxes; it asks for no repaint while fCreating
    // is set.
    const auto cellChanged = [this] {
        if (!fCreating) pbCell->update();
    };
    connect(cbCaptionPosition, &QComboBox::currentIndexChanged, this, cellChanged);
    connect(seCaptionRatio, &QDoubleSpinBox::valueChanged, this,
            [this, cellChanged](double aValue) {
                // The value is stored before the repaint is requested. Ratios reads this member
                // instead of the box, which rounds to its two decimals.
                fCaptionRatio = aValue;
                cellChanged();
            });
    for (QSpinBox* box : fBandBoxes)
        connect(box, &QSpinBox::valueChanged, this, cellChanged);

    auto* buttons = new QHBoxLayout;
    btnRevert = new QPushButton(QStringLiteral("&Revert to Default"), this);
    btnRevert->setObjectName(QStringLiteral("btnRevert"));
    buttons->addWidget(btnRevert);
    buttons->addStretch(1);
    buttons->addWidget(new TDialogButtonBox(this, [] { return hcGuidelineRatios; }));
    layout->addLayout(buttons);
    connect(btnRevert, &QPushButton::clicked, this, &TGuidelineRatioForm::RevertToDefault);
    // Cleared last, when both paint boxes and all connections exist.
    fCreating = false;
    AfterConstruction();
}

TGuidelineRatioForm::~TGuidelineRatioForm() = default;

// A read-only template is still shown with its previews, but its value controls and the revert
// button are disabled.
void TGuidelineRatioForm::Initialize() {
    const bool editable = !TheFontTemplate.ReadOnly;
    for (QWidget* control : std::initializer_list<QWidget*>{
             sePageTopHeader, sePageHeaderBottom, cbCaptionPosition, seCaptionRatio, btnRevert})
        control->setEnabled(editable);
    for (QSpinBox* box : fBandBoxes)
        box->setEnabled(editable);
    const TFontTemplate& t = TheFontTemplate;
    // The values are matched by position, so their order must follow the fields of
    // TGuidelineRatios.
    SetRatios({t.PageRatioTopHeader, t.PageRatioHeaderBottom, t.CellCaptionPosition,
               t.CellRatioCaption, t.CellRatioHeaderAscender, t.CellRatioAscenderxHeight,
               t.CellRatioxHeightBaseline, t.CellRatioBaselineDescender,
               t.CellRatioDescenderBottom});
}

void TGuidelineRatioForm::Finalize() {
    // Read-only templates keep their values, whatever a spin box clamped.
    if (TheFontTemplate.ReadOnly) return;
    // Taken from the controls in one go. A caption ratio the user has not touched goes back with
    // all its decimals, because SetRatios kept it beside the box.
    const TGuidelineRatios r = Ratios();
    TFontTemplate& t = TheFontTemplate;
    t.PageRatioTopHeader = r.PageRatioTopHeader;
    t.PageRatioHeaderBottom = r.PageRatioHeaderBottom;
    t.CellCaptionPosition = r.CellCaptionPosition;
    t.CellRatioCaption = r.CellRatioCaption;
    t.CellRatioHeaderAscender = r.CellRatioHeaderAscender;
    t.CellRatioAscenderxHeight = r.CellRatioAscenderxHeight;
    t.CellRatioxHeightBaseline = r.CellRatioxHeightBaseline;
    t.CellRatioBaselineDescender = r.CellRatioBaselineDescender;
    t.CellRatioDescenderBottom = r.CellRatioDescenderBottom;
}

// Loads the defaults of a fresh TGuidelineRatios into the controls only; the template changes when
// Finalize runs.
void TGuidelineRatioForm::RevertToDefault() {
    SetRatios(TGuidelineRatios{});
}

TGuidelineRatios TGuidelineRatioForm::Ratios() const {
    TGuidelineRatios r;
    r.PageRatioTopHeader = sePageTopHeader->value();
    r.PageRatioHeaderBottom = sePageHeaderBottom->value();
    r.CellCaptionPosition = cbCaptionPosition->currentIndex();
    r.CellRatioCaption = fCaptionRatio;
    // The boxes are indexed from the top band to the bottom one, in the same order as in the
    // constructor and in SetRatios.
    r.CellRatioHeaderAscender = fBandBoxes[0]->value();
    r.CellRatioAscenderxHeight = fBandBoxes[1]->value();
    r.CellRatioxHeightBaseline = fBandBoxes[2]->value();
    r.CellRatioBaselineDescender = fBandBoxes[3]->value();
    r.CellRatioDescenderBottom = fBandBoxes[4]->value();
    return r;
}

void TGuidelineRatioForm::SetRatios(const TGuidelineRatios& aRatios) {
    sePageTopHeader->setValue(aRatios.PageRatioTopHeader);
    sePageHeaderBottom->setValue(aRatios.PageRatioHeaderBottom);
    // A position outside the list would leave the combo box without a selection; clamping turns 7
    // into 4, "None".
    cbCaptionPosition->setCurrentIndex(std::clamp(aRatios.CellCaptionPosition, 0, 4));
    seCaptionRatio->setValue(aRatios.CellRatioCaption);
    // Must come after setValue, whose signal stores the rounded value: 33.3333 would otherwise be
    // kept as 33.33.
    fCaptionRatio = aRatios.CellRatioCaption;
    const int32_t bands[] = {aRatios.CellRatioHeaderAscender, aRatios.CellRatioAscenderxHeight,
                             aRatios.CellRatioxHeightBaseline, aRatios.CellRatioBaselineDescender,
                             aRatios.CellRatioDescenderBottom};
    for (int i = 0; i < 5; ++i)
        fBandBoxes[i]->setValue(bands[i]);
    // Needed although the boxes send signals: they stay silent when their value does not change,
    // and the exact caption ratio was set after its signal.
    RedrawPreviews();
}

// update() only schedules a paint, and Qt merges repeated requests, so calling this on top of the
// boxes' own signals costs little.
void TGuidelineRatioForm::RedrawPreviews() {
    pbPage->update();
    pbCell->update();
}

}  // namespace qm
