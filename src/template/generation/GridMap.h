#pragma once

namespace qm {

struct TTemplateFrameInfo;

// The grid area straightened: an upright rectangle as wide as the grid's top
// and bottom sides on average and as high as its left and right sides, placed
// at the grid's top-left corner. A point of it maps to the page through its
// grid fractions and the projective map that takes the unit square onto the
// grid's four corners: the map of a photographed plane, and for a page that
// is only turned or shifted (every scan) an affine one. So rotation and a
// slight perspective are undone, and an upright grid maps onto itself.
class TGridMap {
public:
    explicit TGridMap(const TTemplateFrameInfo& aGrid);
    bool Valid() const { return fWidth > 0 && fHeight > 0; }
    // An upright grid needs no resampling: its straightened pixels are the page's.
    bool Upright() const { return fUpright; }
    // The straightened position of the grid fractions (aU across, aV down).
    double X(double aU) const { return fX[0] + aU * fWidth; }
    double Y(double aV) const { return fY[0] + aV * fHeight; }
    // The page position of a straightened position.
    void ToPage(double aX, double aY, double& aPageX, double& aPageY) const {
        AtFractions((aX - fX[0]) / fWidth, (aY - fY[0]) / fHeight, aPageX, aPageY);
    }
    // The page position of the grid fractions.
    void AtFractions(double aU, double aV, double& aPageX, double& aPageY) const {
        const double w = fG * aU + fH * aV + 1.0;
        aPageX = (fA * aU + fB * aV + fX[0]) / w;
        aPageY = (fD * aU + fE * aV + fY[0]) / w;
    }

private:
    double fX[4], fY[4];  // top-left, top-right, bottom-right, bottom-left
    double fWidth = 0, fHeight = 0;
    double fA = 0, fB = 0, fD = 0, fE = 0, fG = 0, fH = 0;
    bool fUpright = false;
};

}  // namespace qm
