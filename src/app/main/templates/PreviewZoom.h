#pragma once

// The zoom of a page preview: the "Fit Width" and "Fit Page" buttons and the
// zoom box on the preview's tool bar, and the zoom keys in the preview.

#include <QObject>
#include <cstdint>

class QAction;
class QComboBox;
class QPrintPreviewWidget;
class QToolBar;

namespace qm {

class TPreviewZoom final : public QObject {
    Q_OBJECT
public:
    // How the preview fits the paper: a zoom of its own, the paper's width,
    // the whole paper.
    enum TZoomState : int32_t { zsZoomOther = 0, zsZoomToWidth = 1, zsZoomToFit = 3 };
    static constexpr int32_t kZoomLimit = 400;
    static constexpr int32_t kZoomStep = 25;
    static constexpr int32_t kZoomMinimum = 10;

    // Adds its buttons and zoom box to aToolBar and takes the zoom keys of
    // aPreview; the preview starts at Fit Page. The buttons, the box and the
    // keys keep their names under the window that holds aToolBar.
    TPreviewZoom(QToolBar* aToolBar, QPrintPreviewWidget* aPreview);

    int32_t Zoom() const;
    // A zoom of its own, kept within kZoomMinimum .. kZoomLimit.
    void SetZoom(int32_t aPercent);
    void SetZoomState(int32_t aState);
    int32_t ZoomState() const { return fZoomState; }
    // The zoom box and the Fit buttons as the zoom is now.
    void ShowZoom();
    // The buttons and the zoom box, for a preview with a page or without.
    void SetEnabled(bool aEnabled);

    QComboBox* ZoomBox() const { return cbZoom; }
    QAction* FitWidthAction() const { return actFitWidth; }
    QAction* FitPageAction() const { return actFitPage; }

signals:
    // The zoom or the zoom state was set.
    void ZoomChanged();

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void ZoomBoxChosen(int aIndex);
    void ZoomBoxEntered();

    QPrintPreviewWidget* fPreview;
    int32_t fZoomState = zsZoomToFit;
    bool fShowingZoom = false;
    QAction* actFitWidth = nullptr;
    QAction* actFitPage = nullptr;
    QComboBox* cbZoom = nullptr;
};

}  // namespace qm
