#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qm {

class TGeneralFontInfoList;
class TProgressThreadEx;
class TStream;

using TCollectionProgressEvent = std::function<void(const QString& aMessage, int32_t aPercentage)>;

// A TrueType or OpenType collection ("ttcf"): the facts of every member, and
// the selected members split off into font files of their own.
class TTrueTypeCollection {
public:
    TTrueTypeCollection();
    ~TTrueTypeCollection();
    TTrueTypeCollection(const TTrueTypeCollection&) = delete;
    TTrueTypeCollection& operator=(const TTrueTypeCollection&) = delete;

    // A file of at least 200 bytes with a version 1 or 2 collection header whose
    // member offsets all lie inside it; aNumFonts is the member count. Never raises.
    static bool IsValidTrueTypeCollection(const QString& aFileName, uint32_t& aNumFonts);

    // Fill TheGeneralFontInfoList, one item per member; a data without a
    // collection header leaves it empty. A member table reaching past the data
    // raises Exception "This is not a valid font file.".
    void ExtractFontInfoFromFile(const QString& aFileName);
    void ExtractFontInfoFromStream(TStream& aFont);

    // Writes every member whose item is Selected to aDestFolder + aDestPrefix +
    // its index + ".ttf"; a terminated CallingThread stops before the next step.
    void SaveExtractedTrueTypeFontsToFileFromFile(const QString& aFileName,
                                                  const QString& aDestFolder,
                                                  const QString& aDestPrefixFilename);
    void SaveExtractedTrueTypeFontsToFileFromStream(TStream& aFont, const QString& aDestFolder,
                                                    const QString& aDestPrefixFilename);

    TGeneralFontInfoList& GeneralFontInfoList() const { return *TheGeneralFontInfoList; }
    void SetOnProgress(TCollectionProgressEvent aEvent) { FOnProgress = std::move(aEvent); }
    // The worker the extraction runs on, or nullptr.
    void SetCallingThread(TProgressThreadEx* aThread) { CallingThread = aThread; }

private:
    // The member offsets after a sound header at aFont's start; empty otherwise.
    // A count the data cannot hold raises Exception "This is not a valid font file.".
    static std::vector<int64_t> ReadMemberOffsets(TStream& aFont);
    bool Terminated() const;
    void DoProgress(const QString& aMessage, int32_t aPercentage) const;

    TCollectionProgressEvent FOnProgress;
    int64_t FFontDataSize = 0;
    std::unique_ptr<TGeneralFontInfoList> TheGeneralFontInfoList;
    TProgressThreadEx* CallingThread = nullptr;
};

}  // namespace qm
