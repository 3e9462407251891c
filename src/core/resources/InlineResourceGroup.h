#pragma once

#include <QString>
#include <functional>

#include "rtl/Streams.h"

namespace qm {

// The bundle of one group: the uncompressed content, a directory of named entries
// followed by their bytes.
class TorvResourceGroup {
public:
    std::function<void()> FOnChange;
    TMemoryStream MemoryStream;
};

// A bundle of named binary files carried inside the program. The stored value
// ("Data") is a 64-byte banner naming the maker, then the content in the
// size-prefixed compressed form; the program's bundles are built by
// tools/make_resource_bundle.py and compiled in as Qt resources.
class TorvResourceGroupInline {
public:
    TorvResourceGroupInline();
    ~TorvResourceGroupInline();
    TorvResourceGroupInline(const TorvResourceGroupInline&) = delete;
    TorvResourceGroupInline& operator=(const TorvResourceGroupInline&) = delete;

    TorvResourceGroup& Resource() { return fResourceGroup; }
    // Copies Value's content into this group's stream at its current position.
    void SetResource(TorvResourceGroup& aValue);

    // The reader of the stored value. Data that is empty, cut short or lacks the
    // maker's name in its banner leaves the marker content "Corrupt resource data.",
    // so that every later lookup fails; a compressed part that does not inflate to
    // its recorded length raises.
    void ReadData(TStream& aStream);
    // The writer of the stored value: the banner, then the compressed content
    // unless the group is empty.
    void WriteData(TStream& aStream);
    // Reads the stored value from a file or a Qt resource path (":/...").
    void LoadFromResourceFile(const QString& aPath);

    // Copies the first entry whose name equals aResourceName ignoring ASCII case into
    // aResourceStream (truncated first, left after the copied bytes). A name no entry
    // has raises Exception "Resource <name> not found.".
    void SaveResourceToStream(const QString& aResourceName, TStream& aResourceStream);

private:
    void Change() {}

    TorvResourceGroup fResourceGroup;
};

}  // namespace qm
