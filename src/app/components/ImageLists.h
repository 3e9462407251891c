#pragma once

#include "fontdata/ProgramResources.h"

class QWidget;

namespace qm {

// The side in pixels of the icons of a list.
int IconListSize(TdmIconList aList);

// Gives every button of the window that shows an icon the icon size.
void AssignButtonImages(QWidget* aForm, int aSize);
// Gives the controls of the window (not those of other windows inside it) the
// icon size that fits them: buttons, item views and tool bars whose property
// "qmTag" is 1 the small size, other tool bars the large one. Controls that
// show no icon keep none.
void ReassignImageLists(QWidget* aForm, int aSmall, int aLarge);
// Both, with the sizes of the window's scale (Tdm::GetScaledIcons), now and
// whenever the window moves to a screen of another density.
void FollowScreenScale(QWidget* aForm);

}  // namespace qm
