#pragma once

#include <QByteArray>
#include <functional>
#include <initializer_list>
#include <utility>

#include "fontdata/NumericLists.h"
#include "rtl/Streams.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"
#include "variations/designspace/VariationAxes.h"

namespace qm::test {

// An axis with user limits and optional value maps (user, design).
inline void InitAxis(TVariationAxis& aAxis, const char* aTag, double aMin, double aDefault,
                     double aMax, std::initializer_list<std::pair<double, double>> aMaps = {}) {
    aAxis.InitByTag(TTag(aTag));
    aAxis.minValue = aMin;
    aAxis.defaultValue = aDefault;
    aAxis.maxValue = aMax;
    for (const auto& [from, to] : aMaps)
        aAxis.AddMap(from, to);
}

inline TVariationAxis* AddAxis(TVariationAxes& aAxes, const char* aTag, double aMin,
                               double aDefault, double aMax,
                               std::initializer_list<std::pair<double, double>> aMaps = {}) {
    TVariationAxis* axis = aAxes.AddVariationAxis();
    InitAxis(*axis, aTag, aMin, aDefault, aMax, aMaps);
    return axis;
}

template <typename List>
List MakeList(std::initializer_list<double> aValues) {
    List list;
    for (double value : aValues)
        list.Add(value);
    return list;
}

inline TVarTuple Tuple(std::initializer_list<double> aValues) {
    return MakeList<TVarTuple>(aValues);
}

inline TVarCoordinates Coordinates(std::initializer_list<double> aValues) {
    TVarCoordinates list;
    for (double value : aValues)
        list.Add(float(value));
    return list;
}

// fontTools' VariationModel: the first input line holds the axis, master and
// value counts (and 1 to extrapolate), then a line per master (its location,
// then its values), then a line per location to evaluate; it prints the
// interpolated values of every location.
inline const char* const kVariationModelScript = R"(
import sys
from fontTools.varLib.models import VariationModel
lines = sys.stdin.read().split('\n')
head = lines[0].split()
axes, count, width = (int(x) for x in head[:3])
extrapolate = len(head) > 3 and head[3] == '1'
tags = ['a%d' % i for i in range(axes)]
locs, values = [], []
for i in range(count):
    v = [float(x) for x in lines[1 + i].split()]
    locs.append({tags[k]: v[k] for k in range(axes) if v[k] != 0})
    values.append(v[axes:])
model = VariationModel(locs, axisOrder=tags, extrapolate=extrapolate)
for line in lines[1 + count:]:
    if not line.strip():
        continue
    t = [float(x) for x in line.split()]
    loc = {tags[k]: t[k] for k in range(axes)}
    print(' '.join(repr(model.interpolateFromMasters(loc, [values[m][j] for m in range(count)]))
                   for j in range(width)))
)";

// Runs a fontTools script on aInput and returns its output lines.
inline QList<QByteArray> FontTools(const char* aScript, const QByteArray& aInput) {
    const ProcessResult result = RunPython(QString::fromUtf8(aScript), {}, aInput);
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return result.StdOut.trimmed().split('\n');
}

inline QList<double> Numbers(const QByteArray& aLine) {
    QList<double> numbers;
    for (const QByteArray& item : aLine.simplified().split(' '))
        if (!item.isEmpty()) numbers << item.toDouble();
    return numbers;
}

inline QByteArray Number(double aValue) {
    return QByteArray::number(aValue, 'g', 17);
}

}  // namespace qm::test
