#pragma once

// Writing a context sub-table into a font.

namespace qm {

class TAbstractContextBaseLookupSub;
class TOpenTypeCoverageTable;
class TStream;
class TTableOptimizer;

// Writes a sub-table as a chained-context one in the format its FormatFor
// gives; formats 1 and 2 sort the sub-table's rules by class first.
class TContextWriter {
public:
    explicit TContextWriter(TAbstractContextBaseLookupSub& aSub);
    void Write(TStream& aStream, TTableOptimizer& aOptimizer);

private:
    void WriteFormat1(TStream& aStream, TTableOptimizer& aOptimizer);
    void WriteFormat2(TStream& aStream, TTableOptimizer& aOptimizer);
    void WriteFormat3(TStream& aStream, TTableOptimizer& aOptimizer);
    void BuildFirstGlyphCoverage(TOpenTypeCoverageTable& aCoverage) const;

    TAbstractContextBaseLookupSub& fSub;
};

}  // namespace qm
