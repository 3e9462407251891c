#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"
#include "fontdata/registries/OpenTypeScripts.h"

namespace qm {

// Counts the nonspacing marks that follow one base, by the classes of marks
// that may occur at most once on a base; a mark outside every class is not
// counted.
class TAbstractInvalidCombiningMarks : public TObjectEx {
public:
    virtual void Reset();
    virtual void AddMark(int32_t aCodepoint);
    virtual bool IsValid() const;

    // The check for a script that has one ("arab", "hebr", "thai", "lao "), else nil.
    static std::unique_ptr<TAbstractInvalidCombiningMarks> ForScript(
        const TOpenTypeScriptTag& aScript);

    // Code points First..Last belong to the class ClassIndex.
    struct TMarkClass {
        int32_t First;
        int32_t Last;
        int32_t ClassIndex;
    };

protected:
    // aClasses lists code point ranges with their class; the first range that
    // holds a code point decides.
    TAbstractInvalidCombiningMarks(const TMarkClass* aClasses, size_t aCount, int32_t aClassCount);
    int32_t Counter(int32_t aClassIndex) const { return fCounters[size_t(aClassIndex)]; }

private:
    const TMarkClass* fClasses;
    size_t fCount;
    std::vector<int32_t> fCounters;
};

// Two vowel signs of the first two classes exclude each other as well.
class TInvalidCombiningMarksArabic : public TAbstractInvalidCombiningMarks {
public:
    TInvalidCombiningMarksArabic();
    bool IsValid() const override;
};

class TInvalidCombiningMarksHebrew : public TAbstractInvalidCombiningMarks {
public:
    TInvalidCombiningMarksHebrew();
};

class TInvalidCombiningMarksThai : public TAbstractInvalidCombiningMarks {
public:
    TInvalidCombiningMarksThai();
};

class TInvalidCombiningMarksLao : public TAbstractInvalidCombiningMarks {
public:
    TInvalidCombiningMarksLao();
};

}  // namespace qm
