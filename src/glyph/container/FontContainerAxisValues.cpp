// STAT axis values and named instances derived from each other, and names for
// masters that have none.

#include <cmath>
#include <functional>

#include "core/ValueFormat.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "glyph/container/FontContainer.h"
#include "rtl/Format.h"
#include "rtl/MathUtils.h"
#include "rtl/StrUtils.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VarInstanceNames.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

bool IsTag(const TVariationAxis* aAxis, const char* aTag) {
    return aAxis->AxisTag == TTag(aTag);
}

// Absorbs small floating-point differences when a value is compared with a registered stop:
// 400.00005 still counts as 400, while 400.001 does not.
bool Near(double aA, double aB) {
    return std::abs(aA - aB) <= 0.0001;
}

// Round to one decimal.
double RoundTenth(double aValue) {
    // Scales by ten, rounds to an integer and scales back: 14.625 becomes 146.25, then 146, then
    // 14.6. It keeps the computed optical size limits short.
    return double(Round(aValue * 10)) / 10;
}

// The axes in STAT order when their orderings are valid, else in list order.
TVariationAxesRef AllAxes(const TVariationAxes& aAxes) {
    TVariationAxesRef axes;
    for (TVariationAxis* axis : aAxes)
        axes.push_back(axis);
    return axes;
}

TVariationAxesRef AxesInOrder(const TVariationAxes& aAxes) {
    // The list holds pointers to the axes, so sorting it changes only this local sequence; the
    // container's own axis order stays as it is.
    TVariationAxesRef axes = AllAxes(aAxes);
    if (aAxes.HasValidOrdering()) axes.SortByOrder();
    return axes;
}

// The name of a value of an axis without a STAT value for it.
QString AxisValueName(const TVariationAxis* aAxis, double aValue) {
    // The lookup has two distinct kinds of "no word". An empty string marks a known normal value,
    // such as weight 400 or width 100, which adds nothing to a name. A null pointer means the
    // value is not in the table, or the axis has no table, and leads to the tag=value text at the
    // end.
    struct TNamedValue {
        double Value;
        const char* Name;
    };
    static const TNamedValue weights[] = {
        {100, "Thin"},   {200, "ExtraLight"}, {300, "Light"}, {400, ""},
        {500, "Medium"}, {600, "SemiBold"},   {700, "Bold"},  {800, "ExtraBold"},
        {900, "Black"},  {1000, "ExtraBlack"}};
    static const TNamedValue widths[] = {{50, "UltraCondensed"},
                                         {62.5, "ExtraCondensed"},
                                         {75, "Condensed"},
                                         {87.5, "SemiCondensed"},
                                         {100, ""},
                                         {112.5, "SemiExpanded"},
                                         {125, "Expanded"},
                                         {150, "ExtraExpanded"},
                                         {200, "UltraExpanded"}};
    static const TNamedValue italics[] = {{0, ""}, {1, "Italic"}};
    // Generic because the three tables are arrays of different lengths. A value must match a stop;
    // there is no snapping to the nearest one, so weight 650 finds neither SemiBold nor Bold.
    const auto find = [&](const auto& aTable) -> const char* {
        for (const TNamedValue& entry : aTable)
            if (SameValueE7(entry.Value, aValue)) return entry.Name;
        return nullptr;
    };
    const char* name = nullptr;
    if (IsTag(aAxis, "wght"))
        name = find(weights);
    else if (IsTag(aAxis, "wdth"))
        name = find(widths);
    else if (IsTag(aAxis, "ital"))
        name = find(italics);
    // This must test for null and not for emptiness, otherwise weight 400 would be named by its
    // tag and number instead of being left out.
    if (name != nullptr) return QString::fromLatin1(name);
    // Trim removes the spaces that pad a tag shorter than four characters. A weight of 650 comes
    // out as the tag, an equals sign and the number.
    return Format(QStringLiteral("%s=%s"), {Trim(QString::fromLatin1(aAxis->AxisTag.ToByteArray())),
                                            FloatToDisplayStr(false, aValue)});
}

}  // namespace

// --- adding one value ------------------------------------------------------------

TStatAxisValue* TFontContainer::AddAxisValue(TVariationAxis* aVariationAxis, double aValue,
                                             const QString& aName, bool aElided) {
    // A value outside the axis adds nothing and returns null. The callers rely on this: they offer
    // a full scale of stops and let the axis choose, so a weight axis from 300 to 700 takes no
    // Thin or Black. Code that goes on to change the result must test it for null first.
    if (!aVariationAxis->InRange(aValue)) return nullptr;
    TStatAxisValue* value = fStyleAttributes->StatAxisValues().AddStatAxisValue();
    value->AddAxisValue(aVariationAxis, aValue);
    // Format 1 is the plain single value. The linked, range and combination variants start from
    // this entry and raise its format afterwards.
    value->format = 1;
    value->ValueNames.SetDefaultName(aName);
    value->SetElidable(aElided);
    return value;
}

// The link is optional. If the target lies outside the axis, the value remains a plain format 1
// entry: 400 linked to 700 on an axis from 300 to 600 is still added, but without a link.
TStatAxisValue* TFontContainer::AddAxisValueLinked(TVariationAxis* aVariationAxis, double aValue,
                                                   double aLinkedValue, const QString& aName,
                                                   bool aElided) {
    TStatAxisValue* value = AddAxisValue(aVariationAxis, aValue, aName, aElided);
    if (value != nullptr && aVariationAxis->InRange(aLinkedValue)) {
        value->format = 3;
        value->linkedValue = aLinkedValue;
    }
    return value;
}

// Only the nominal value is tested against the axis. The limits are stored as given, so the first
// range may start at 0 and the last may be open-ended.
TStatAxisValue* TFontContainer::AddAxisValueRange(TVariationAxis* aVariationAxis, TFixedRec aMin,
                                                  double aValue, TFixedRec aMax,
                                                  const QString& aName, bool aElided) {
    TStatAxisValue* value = AddAxisValue(aVariationAxis, aValue, aName, aElided);
    if (value != nullptr) {
        value->format = 2;
        value->rangeMinValue = aMin;
        value->rangeMaxValue = aMax;
    }
    return value;
}

// The first axis alone decides whether the entry is added. The order of the two axes matters later
// as well, because GenerateInstancesFromAxisValues applies a combination when it reaches the first
// axis in it.
TStatAxisValue* TFontContainer::AddAxisValueCombi(TVariationAxis* aVariationAxis1, double aValue1,
                                                  TVariationAxis* aVariationAxis2, double aValue2,
                                                  const QString& aName, bool aElided) {
    TStatAxisValue* value = AddAxisValue(aVariationAxis1, aValue1, aName, aElided);
    if (value != nullptr) {
        value->format = 4;
        value->AddAxisValue(aVariationAxis2, aValue2);
    }
    return value;
}

// --- axis values from the named instances -------------------------------------------

void TFontContainer::GenerateAxisValuesFromInstances() {
    fVariationAxes->RebuildIds();
    // Only included instances contribute names. Each is passed with a flag telling whether it sits
    // at the default location.
    TVarInstanceNames names;
    for (TVarInstance* instance : *fVarInstances)
        if (instance->Include())
            names.AddInstance(instance, fVariationAxes->IsDefault(instance->Coordinates()));
    TVariationAxesRef remaining = AllAxes(*fVariationAxes);
    remaining.SortByOrder();
    const QString fallback = fStyleAttributes->ElidedFallbackNames.DefaultName();
    bool found = true;
    // Each pass looks for one axis that ProcessAxis accepts, adds its values, removes it and
    // starts again from the front, so an axis refused earlier gets another try once a different
    // one is done. Every success shortens the list, which guarantees an end. Axes still refused in
    // a full pass get no values here.
    while (found) {
        found = false;
        for (auto it = remaining.begin(); it != remaining.end(); ++it) {
            TVariationAxis* axis = *it;
            if (!names.ProcessAxis(*axis)) continue;
            for (const TVarAxisValueGroup* group : names.Groups()) {
                const double v = group->fValue;
                QString name = group->fName;
                bool elided = false;
                if (group->fMatchCount > 0) {
                    // A name found for weight 400 is elidable only if it equals the elided
                    // fallback name. With the fallback "Regular", a group named "Regular" is
                    // elided but one named "Book" stays visible.
                    elided = IsTag(axis, "wght") && Near(v, 400) && fallback == name;
                } else {
                    // No name was matched for this value, so it gets a neutral word chosen by axis
                    // and is made elidable, which keeps that word out of composed names.
                    name = QStringLiteral("Regular");
                    if (IsTag(axis, "wdth") && Near(v, 100))
                        name = QStringLiteral("Normal");
                    else if (IsTag(axis, "ital") && Near(v, 0))
                        name = QStringLiteral("Roman");
                    else if (IsTag(axis, "YTDE"))
                        name = QStringLiteral("Default");
                    elided = true;
                }
                // Weight 400 is linked to 700 and italic 0 to 1, the regular-to-bold and
                // roman-to-italic pairs. If the partner is out of range, AddAxisValueLinked leaves
                // out the link.
                if (IsTag(axis, "wght") && Near(v, 400)) {
                    AddAxisValueLinked(axis, v, 700, name, elided);
                } else if (IsTag(axis, "ital") && Near(v, 0)) {
                    AddAxisValueLinked(axis, v, 1, name, elided);
                } else if (IsTag(axis, "opsz")) {
                    const qsizetype index = names.Groups().IndexOf(group);
                    const qsizetype count = names.Groups().Count();
                    TFixedRec lo, hi;
                    // Neighbouring sizes meet halfway, which presumes that the groups are in
                    // ascending order. For 8, 12 and 24 the ranges are 0 to 10, 10 to 18, and 18
                    // to the maximum. Both sides of a boundary use the same rounding, so they
                    // agree exactly.
                    lo.SetDouble(
                        index == 0 ? 0.0
                                   : RoundTenth((names.Groups().Items(index - 1)->fValue + v) / 2));
                    if (index == count - 1)
                        hi.SetIsMax();
                    else
                        hi.SetDouble(RoundTenth((v + names.Groups().Items(index + 1)->fValue) / 2));
                    AddAxisValueRange(axis, lo, v, hi, name, elided);
                } else {
                    AddAxisValue(axis, v, name, elided);
                }
            }
            // Erasing invalidates the iterator, so the break must follow at once; the outer loop
            // then begins a new pass.
            remaining.erase(it);
            found = true;
            break;
        }
    }
}

// --- default values of the registered axes -----------------------------------------

void TFontContainer::GenerateDefaultAxisValues() {
    fVariationAxes->RebuildIds();
    TVariationAxis* axis = nullptr;
    struct TEntry {
        double Value;
        const char* Name;
        bool Elided = false;
    };
    // The axis variable is captured by reference, so the entries go to whichever axis was looked
    // up last. Each call must therefore follow a successful FindUsedByTag.
    const auto addAll = [&](std::initializer_list<TEntry> aEntries) {
        for (const TEntry& entry : aEntries)
            AddAxisValue(axis, entry.Value, QString::fromLatin1(entry.Name), entry.Elided);
    };
    if (fVariationAxes->FindUsedByTag(TTag("wght"), axis)) {
        // An axis reaching below 75 has room for a stop at 50, and the light names move down one
        // step: 100 is then ExtraLight instead of Thin, and 300 is SemiLight instead of Light.
        if (axis->minValue < 75)
            addAll({{50, "Thin"}, {100, "ExtraLight"}, {200, "Light"}, {300, "SemiLight"}});
        else
            addAll({{100, "Thin"}, {200, "ExtraLight"}, {300, "Light"}});
        AddAxisValueLinked(axis, 400, 700, QStringLiteral("Regular"), true);
        addAll({{500, "Medium"},
                {600, "SemiBold"},
                {700, "Bold"},
                {800, "ExtraBold"},
                {900, "Black"},
                {1000, "ExtraBlack"}});
    }
    if (fVariationAxes->FindUsedByTag(TTag("wdth"), axis))
        addAll({{50, "UltraCondensed"},
                {62.5, "ExtraCondensed"},
                {75, "Condensed"},
                {87.5, "SemiCondensed"},
                {100, "Normal", true},
                {112.5, "SemiExpanded"},
                {125, "Expanded"},
                {150, "ExtraExpanded"},
                {200, "UltraExpanded"}});
    if (fVariationAxes->FindUsedByTag(TTag("opsz"), axis))
        addAll({{8, "8pt"},
                {12, "12pt"},
                {16, "14pt"},
                {24, "24pt"},
                {36, "36pt"},
                {48, "48pt"},
                {72, "72pt"},
                {96, "96pt"}});
    if (fVariationAxes->FindUsedByTag(TTag("ital"), axis)) {
        AddAxisValueLinked(axis, 0, 1, QStringLiteral("Roman"), true);
        AddAxisValue(axis, 1, QStringLiteral("Italic"), false);
    }
    if (fVariationAxes->FindUsedByTag(TTag("CASL"), axis))
        addAll({{0, "Linear", true}, {1, "Casual"}});
    TVariationAxis* slnt = nullptr;
    TVariationAxis* crsv = nullptr;
    if (fVariationAxes->FindUsedByTag(TTag("slnt"), slnt)) {
        // With a cursive axis and a negative slant, the two are described jointly. For a slant
        // axis from -15 to 0, Upright is slant 0 with cursive 0.5, and Italic is slant -15 with
        // cursive 1. Without that pairing, slant gets values of its own below.
        if (fVariationAxes->FindUsedByTag(TTag("CRSV"), crsv) && slnt->minValue < 0) {
            AddAxisValueCombi(slnt, 0, crsv, 0.5, QStringLiteral("Upright"), true);
            AddAxisValueCombi(slnt, slnt->minValue, crsv, 1, QStringLiteral("Italic"), false);
        } else {
            if (slnt->minValue < 0) {
                AddAxisValue(slnt, slnt->minValue, QStringLiteral("Slanted"), false);
                AddAxisValueLinked(slnt, 0, slnt->minValue, QStringLiteral("Upright"), true);
            } else {
                AddAxisValue(slnt, 0, QStringLiteral("Upright"), false);
            }
            if (slnt->maxValue > 0)
                AddAxisValue(slnt, slnt->maxValue, QStringLiteral("Backslanted"), false);
        }
    }
    if (fVariationAxes->FindUsedByTag(TTag("FILL"), axis))
        addAll({{0, "Normal", true}, {1, "Fill"}});
    if (fVariationAxes->FindUsedByTag(TTag("MONO"), axis))
        addAll({{0, "Proportional", true}, {1, "Mono"}});
    if (fVariationAxes->FindUsedByTag(TTag("WONK"), axis))
        addAll({{0, "Normal", true}, {1, "Wonky"}});
}

// --- named instances from the axis values ---------------------------------------------

void TFontContainer::GenerateInstancesFromAxisValues(TVarInstances& aVarInstances) {
    // Existing instances are discarded, then the axes are walked depth first, one level per axis,
    // so the result is the product of their values: three weights and two widths give six
    // instances.
    aVarInstances.Clear();
    const TPanose panose = GetDefaultVarInstance()->Panose();
    fVariationAxes->RebuildIds();
    const TVariationAxesRef axes = AxesInOrder(*fVariationAxes);
    const TStatAxisValues& values = fStyleAttributes->StatAxisValues();

    struct TState {
        TVarCoordinates Coordinates;
        // These classes remain in force when no weight or width value is met on the way down.
        int32_t Weight = 400;
        int32_t Width = 5;
        QString Name;
    };
    const auto setOnAxis = [](TState& aState, const TVariationAxis* aAxis, double aValue) {
        // An unused axis sets no coordinate, though its value can still add a word to the name.
        // Several values on such an axis lead to equal coordinates, and finish keeps the first.
        if (!aAxis->axisUsed) return;
        if (IsTag(aAxis, "wght"))
            aState.Weight = int32_t(Round(aValue));
        else if (IsTag(aAxis, "wdth"))
            aState.Width = WidthPercentToWidthClass(float(aValue));
        // The classes above come from the user value, while coordinates are stored in design
        // space, hence the conversion here.
        aState.Coordinates.SetItems(aAxis->LocationIndex(),
                                    float(aAxis->UserToDesignSpace(aValue)));
    };
    const auto addName = [](TState& aState, const TStatAxisValue* aValue) {
        // Trim drops the leading space left when the name was still empty: "Bold" comes first,
        // then "Bold Italic".
        if (!aValue->Elidable())
            aState.Name = Trim(aState.Name + QLatin1Char(' ') + aValue->ValueNames.DefaultName());
    };
    const auto finish = [&](const TState& aState) {
        TVarInstance* existing = nullptr;
        // Different branches can end at the same location; the first one reached wins and later
        // ones are dropped.
        if (aVarInstances.FindByCoordinates(aState.Coordinates, existing)) return;
        TVarInstance* instance = aVarInstances.AddInstance();
        instance->SetInclude(true);
        QString name = aState.Name;
        // The name is empty when every value met was elidable or none existed. The elided fallback
        // name is tried first, then a master at this location, then "Regular".
        if (name.isEmpty()) name = fStyleAttributes->ElidedFallbackNames.DefaultName();
        if (name.isEmpty())
            if (const TFontMaster* master = fFontMasters->FindByCoordinates(aState.Coordinates))
                name = master->Name();
        if (name.isEmpty()) name = QStringLiteral("Regular");
        instance->StyleName().SetDefaultName(name);
        instance->SetWeightClass(aState.Weight);
        instance->SetWidthClass(aState.Width);
        TPanose p = panose;
        // Only for these family types is the weight digit replaced; otherwise the default
        // instance's Panose is passed on unchanged.
        if (p.FamilyType >= 2 && p.FamilyType <= 4)
            p.Weight = uint8_t(WeightClassToPanoseWeight(aState.Weight));
        instance->SetPanose(p);
        instance->Coordinates().Assign(aState.Coordinates);
    };
    // A std::function is used because the lambda calls itself. Each branch works on its own copy
    // of the state, so the name and coordinates of one value do not leak into the next.
    std::function<void(size_t, const TState&)> walk = [&](size_t aIndex, const TState& aState) {
        if (aIndex == axes.size()) {
            finish(aState);
            return;
        }
        const TVariationAxis* axis = axes[aIndex];
        bool single = false;
        for (const TStatAxisValue* value : values) {
            if (value->format < 1 || value->format > 3 || value->axisCombinations.Count() == 0 ||
                value->axisCombinations[0]->axis != axis)
                continue;
            single = true;
            TState next = aState;
            setOnAxis(next, axis, value->axisCombinations[0]->value);
            addName(next, value);
            walk(aIndex + 1, next);
        }
        // Single-axis values take precedence: once an axis has one, the combinations are not
        // consulted at this level.
        if (single) return;
        bool combined = false;
        for (const TStatAxisValue* value : values) {
            if (value->format != 4 || !value->axisCombinations.IncludesAxis(axis)) continue;
            combined = true;
            TState next = aState;
            // A combination sets all its axes and adds its name once, at its first axis. At its
            // other axes the state passes through unchanged, otherwise the name would be repeated.
            // Two combinations over two axes thus reach finish four times, and the coordinate test
            // reduces them to two instances.
            if (value->axisCombinations[0]->axis == axis) {
                for (const TAxisItem* item : value->axisCombinations)
                    setOnAxis(next, item->axis, item->value);
                addName(next, value);
            }
            walk(aIndex + 1, next);
        }
        if (combined) return;
        TState next = aState;
        // An axis without values adds no word and no branching; it stays at its default, in design
        // units.
        if (axis->axisUsed)
            next.Coordinates.SetItems(axis->LocationIndex(), float(axis->DesignSpaceDef()));
        walk(aIndex + 1, next);
    };
    TState start;
    fVariationAxes->ZeroCoordinates(start.Coordinates);
    walk(0, start);
    aVarInstances.SortByTags();
}

// --- names of masters -------------------------------------------------------------

void TFontContainer::ProcessFontMasters() {
    fVariationAxes->RebuildIds();
    const TVariationAxesRef axes = AxesInOrder(*fVariationAxes);
    const TStatAxisValues& values = fStyleAttributes->StatAxisValues();
    for (TFontMaster* master : *fFontMasters) {
        // Existing names are kept. For the rest, a named instance at the same location is
        // preferred to a name composed from the axes.
        if (!master->Name().isEmpty()) continue;
        TVarInstance* instance = nullptr;
        if (fVarInstances->FindByCoordinates(master->Coordinates(), instance) &&
            !instance->StyleName().DefaultName().isEmpty()) {
            master->SetName(instance->StyleName().DefaultName());
            continue;
        }
        QString name;
        bool elidedMet = false;
        const auto add = [&](const QString& aWord) {
            // Each word brings a leading space, and the Trim before SetName removes the first. An
            // empty word, as AxisValueName returns for weight 400, adds nothing.
            if (!aWord.isEmpty()) name += QLatin1Char(' ') + aWord;
        };
        for (const TVariationAxis* axis : axes) {
            if (!axis->axisUsed) {
                // An unused axis has no coordinate to read from the master, so its best value for
                // 0 supplies the word.
                const TStatAxisValue* best = values.GetBestValue(axis, 0);
                if (best == nullptr) continue;
                if (best->Elidable())
                    elidedMet = true;
                else
                    add(best->ValueNames.DefaultName());
                continue;
            }
            const int32_t location = axis->LocationIndex();
            if (location >= master->Coordinates().Count()) continue;
            // STAT values are user values; the master's coordinate is a design one.
            const double user = axis->DesignSpaceToUser(master->Coordinates()[location]);
            const TStatAxisValue* best = values.GetBestValue(axis, user);
            // The best value need not cover the location, so its range is checked before its name
            // is used. If it does not fit, the word comes from the built-in tables or the tag and
            // number.
            if (best != nullptr && best->InRange(user)) {
                if (best->Elidable())
                    elidedMet = true;
                else
                    add(best->ValueNames.DefaultName());
            } else {
                add(AxisValueName(axis, user));
            }
        }
        // No visible word was found. A static font takes its default instance's name. A variable
        // one takes the elided fallback name if an elidable value was met, and otherwise a name
        // made from the coordinates.
        if (name.isEmpty()) {
            if (!IsVariable())
                name = GetDefaultVarInstance()->StyleName().DefaultName();
            else if (elidedMet)
                name = fStyleAttributes->ElidedFallbackNames.DefaultName();
            else
                name = fVariationAxes->DisplayName(master->Coordinates());
        }
        master->SetName(Trim(name));
    }
    // This has to wait until the loop is done, since masters can be given equal names, for example
    // when they differ only in elided values.
    fFontMasters->ForceUniqueNames();
    fFontMasters->ForceColors();
}

}  // namespace qm
