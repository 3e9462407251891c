#pragma once

#include <QString>
#include <functional>

#include "rtl/Streams.h"

namespace qm {

// The content of one inline resource.
class TorvResource {
public:
    std::function<void()> FOnChange;
    TMemoryStream MemoryStream;
};

// Replaces aContent by what a resource or bundle without the maker's banner
// holds: the length of "Corrupt resource data." as a 16-bit little-endian
// number, then the text (24 bytes). Most readers of the content then load
// nothing; the vendor list reads it as one bogus vendor ("Corr").
void WriteCorruptResourceMarker(TMemoryStream& aContent);

// One binary resource carried inside the program. The stored value ("Data") is a
// 64-byte banner naming the maker, then the resource's bytes as they are.
class TorvResourceInline {
public:
    TorvResourceInline();
    TorvResourceInline(const TorvResourceInline&) = delete;
    TorvResourceInline& operator=(const TorvResourceInline&) = delete;

    TorvResource& Resource() { return fResource; }

    // The reader of the stored value: the bytes after the banner become the
    // content, rewound. Data that is empty, cut short or lacks the maker's name in
    // its banner gives instead the marker "Corrupt resource data." after its
    // length as a 16-bit little-endian number (24 bytes).
    void ReadData(TStream& aStream);
    // The writer of the stored value: the banner, then the content.
    void WriteData(TStream& aStream);
    // Reads the stored value from a file or a Qt resource path (":/..."); one that
    // cannot be read counts as corrupt data.
    void LoadFromResourceFile(const QString& aPath);

private:
    void Change() {}

    TorvResource fResource;
};

}  // namespace qm
