#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "fontdata/registries/OpenTypeScripts.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;

// One range of Scripts.txt.
class TUnicodeScript {
public:
    int32_t StartCode = 0;
    int32_t EndCode = 0;
    // The script name with blanks for underscores ("Old Italic", "Phags-Pa").
    QString Name;
    // The OpenType script tag (first character in the lowest byte) or a script
    // kind: 1 Common, 2 Inherited, 4 a script without a tag; 0 for none.
    TOpenTypeScriptTag Script;
};

class TUnicodeScriptItem {
public:
    TOpenTypeScriptTag Script;
};

// Distinct script values in the order they were first met.
class TScriptList : public TObjectList<TUnicodeScriptItem> {
public:
    qsizetype IndexOfScript(const TOpenTypeScriptTag& aScript) const;
};

// The script of every code point: the ranges of Scripts.txt sorted by start.
class TUnicodeScripts : public TObjectList<TUnicodeScript> {
public:
    TUnicodeScripts();
    ~TUnicodeScripts() override;

    // A missing file gives an empty list.
    void LoadFromFile(const QString& TheFilename);
    // Replaces the ranges by those of the stream; the script list keeps what
    // earlier loads met.
    void LoadFromStream(TStream& fsData);

    // The range that holds the code point, or nullptr.
    TUnicodeScript* GetScriptBlock(int64_t aCharMapping) const;
    // The script value of that range, 0 when none.
    TOpenTypeScriptTag GetScript(int64_t aCharMapping) const;

    const TScriptList& Scripts() const { return *fScripts; }

private:
    std::unique_ptr<TScriptList> fScripts;
};

// The process-wide script ranges; created by the global font-data module and
// filled once at start.
extern TUnicodeScripts* UnicodeScripts;

}  // namespace qm
