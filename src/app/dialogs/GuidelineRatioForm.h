#pragma once

#include <QRect>
#include <cstdint>

#include "app/forms/OVBaseForm.h"

class QComboBox;
class QDoubleSpinBox;
class QPainter;
class QPushButton;
class QSpinBox;

namespace qm {

class TFontTemplate;

// The proportions the positioning dialog edits.
struct TGuidelineRatios {
    int32_t PageRatioTopHeader = 1;
    int32_t PageRatioHeaderBottom = 15;
    int32_t CellCaptionPosition = 0;  // 0 top, 1 left, 2 bottom, 3 right, 4 none
    double CellRatioCaption = 20.0;
    int32_t CellRatioHeaderAscender = 24;
    int32_t CellRatioAscenderxHeight = 12;
    int32_t CellRatioxHeightBaseline = 20;
    int32_t CellRatioBaselineDescender = 14;
    int32_t CellRatioDescenderBottom = 10;
};

// The previews' drawing steps, on any painter.
// Adds aRatio to aSum; unless the sum is 0 or the total, a line across
// aRect at the sum's share of its height, the label centred on it.
void DrawRatioLine(QPainter& aPainter, const QRect& aRect, int32_t aRatio, const QString& aLabel,
                   int32_t aTotal, int32_t& aSum);
// aText centred on (aX, aY), turned counter-clockwise by aAngle degrees
// (0, 90, 180 or 270).
void DrawRotatedText(QPainter& aPainter, int aAngle, int aX, const QString& aText, int aY);
void DrawPagePreview(QPainter& aPainter, const QSize& aSize, const TGuidelineRatios& aRatios);
// A band at the side widens with the template's aColumns as on the printed
// page (CaptionBandShare).
void DrawCellPreview(QPainter& aPainter, const QSize& aSize, const TGuidelineRatios& aRatios,
                     int32_t aColumns);

// The "Positioning" dialog: how a template's page height is split between
// header and grid, where each cell's caption band lies, and the five bands
// of the cell. A built-in template is shown but cannot be changed.
class TGuidelineRatioForm final : public TOVBaseForm {
    Q_OBJECT
public:
    // aColumns: the grid's columns as the caller shows them (the template
    // editor's box may hold a count not yet stored in the template); a band
    // at the side is drawn as wide as it prints with them.
    TGuidelineRatioForm(TFontTemplate& aTemplate, int32_t aColumns, QWidget* aParent);
    ~TGuidelineRatioForm() override;

    void Initialize();
    // The controls into the template (after OK); nothing for a read-only one.
    void Finalize();
    void RevertToDefault();
    // The values the controls show.
    TGuidelineRatios Ratios() const;

    QWidget* PagePreview() const { return pbPage; }
    QWidget* CellPreview() const { return pbCell; }

private:
    void SetRatios(const TGuidelineRatios& aRatios);
    void RedrawPreviews();

    TFontTemplate& TheFontTemplate;
    const int32_t fColumns;
    bool fCreating = true;
    // The caption ratio as given: the spin box shows two decimals, and a
    // value nobody changed keeps all of its own.
    double fCaptionRatio = 0;
    QSpinBox* sePageTopHeader;
    QSpinBox* sePageHeaderBottom;
    QComboBox* cbCaptionPosition;
    QDoubleSpinBox* seCaptionRatio;
    QSpinBox* fBandBoxes[5];
    QPushButton* btnRevert;
    QWidget* pbPage;
    QWidget* pbCell;
};

}  // namespace qm
