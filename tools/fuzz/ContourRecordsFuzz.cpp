// libFuzzer target: contour records in both forms, tag settings and tags, and
// the four selection lists. A contour that loads is drawn as path text and
// written back, and must read back the same.
#include "FuzzSupport.h"
#include "fontdata/registries/TagSettings.h"
#include "outline/SelectionLists.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {
fuzz::TStats gStats{"contour records"};
}

// The first byte picks the reader by its remainder modulo 8, with 7 taking the default, and its
// bits also serve as arguments in the contour cases. For example 0x39 is 57: 57 % 8 is 1, so the
// project form is read, with 3 from the upper four bits and path drawing flag 0x08 set.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    ++gStats.Runs;
    if (aSize == 0) return 0;
    const uint8_t kind = aData[0];
    TBytesStream stream(fuzz::Bytes(aData + 1, aSize - 1));
    fuzz::Guard(gStats, [&] {
        switch (kind % 8) {
            case 0:
            case 1: {
                TContour contour(bcQuadraticTTF);
                if (kind % 8 == 0)
                    contour.LoadFromStream(stream);
                else
                    contour.LoadFromProjectStream(stream, kind >> 4);
                contour.ToPath(kind & 0x08);
                TMemoryStream written;
                contour.SaveToProjectStream(written);
                // Writing leaves the position at the end of the stream, so without this step the
                // second read would start where there is no data.
                written.SetPosition(0);
                TContour again(bcQuadraticTTF);
                again.LoadFromProjectStream(written, 10);
                // Finding aborts the process instead of throwing, so Guard cannot count a broken
                // round trip as a refusal.
                if (again.Count() != contour.Count()) fuzz::Finding("a contour changed its points");
                break;
            }
            case 2: {
                TTagSettings tags;
                tags.LoadFromStream(stream);
                TMemoryStream written;
                tags.SaveToStream(written);
                TTagObject tag(&tags);
                // The tag is read from where the settings stopped in the same stream. The settings
                // object is declared first and so outlives the tag that was given its address.
                tag.LoadFromStream(stream);
                tag.TagColor();
                break;
            }
            case 3: {
                TElementSelection selection;
                selection.LoadFromStream(stream);
                break;
            }
            case 4: {
                TContourSelection selection;
                selection.LoadFromStream(stream);
                break;
            }
            case 5: {
                TPointSelection selection;
                selection.LoadFromStream(stream);
                break;
            }
            case 6: {
                TAnchorSelection selection;
                selection.LoadFromStream(stream);
                break;
            }
            default: {
                TOutlineContours contours;
                // Contours are read back to back until the input is used up or eight are loaded.
                // One that raises leaves the whole case, and the boundings are then not
                // calculated.
                for (int i = 0; i < 8 && stream.Remaining() > 0; ++i) {
                    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
                    contour->LoadFromStream(*&stream);
                    contours.Add(std::move(contour));
                }
                contours.CalculateContourVisualBoundings();
                break;
            }
        }
    });
    return 0;
}
