#pragma once

#include <QString>
#include <cstdint>

#include "core/ObjectEx.h"
#include "fontdata/types/Tag.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;

// The space an axis value is given in.
enum TLocationUnit : uint8_t { luUser, luDesign, luNormalized };

// A nudge of one F2Dot14 step to either side of a value.
enum TPositionSpecifier : uint8_t { psNone, psPlus, psMinus };

// One axis's value of a named design-space location.
class TAxisValue : public TObjectEx {
public:
    TTag Tag;
    double Value = 0;
    TLocationUnit UnitType = luDesign;
    TPositionSpecifier PositionSpecifier = psNone;
};

// A named point of the design space, as glyph and anchor streams that address
// layers by location store it.
class TDSLocation : public TObjectList<TAxisValue> {
public:
    const QString& Name() const { return fName; }
    void SetName(const QString& aName) { fName = aName; }

    // The tag is cut to four characters.
    TAxisValue* AddAxisValue(const TTag& aTag, TLocationUnit aUnitType,
                             TPositionSpecifier aPositionSpecifier, double aValue);
    // The first value of the tag, nullptr when none.
    TAxisValue* FindAxis(const TTag& aTag) const;

    // Appends to the values already there. The position specifier is not
    // stored: values read back have psNone.
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;

private:
    QString fName;
};

}  // namespace qm
