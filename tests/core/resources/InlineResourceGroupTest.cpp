/*
 * Tests the round trip of a bundle of named entries. Generate runs the Python script over
 * temporary files, the bytes go into a TorvResourceGroupInline by file or by stream, and Lookup
 * and Stored read back single entries and the whole stored form. Other tests feed in damaged
 * bytes, to pin down which damage the load replaces by a marker content and which raises a read
 * error.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <QResource>
#include <QtEndian>

#include "core/resources/InlineResourceGroup.h"
#include "core/streams/Compression.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

using namespace qm;
using qm::test::MessageOf;

namespace {

QByteArray ReadFile(const QString& aPath) {
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper only, so after a failed open the calling test still runs
// on. The destructor of the file closes and flushes it, which must happen before another process
// reads it.
void WriteFile(const QString& aPath, const QByteArray& aBytes) {
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aBytes);
}

struct TEntry {
    QString Name;
    QByteArray Bytes;
};

// Builds a bundle with the committed generator, as the program's bundles are built.
QByteArray Generate(const QList<TEntry>& aEntries) {
    const QString dir = test::TempDir();
    QStringList args{QFile::decodeName(QM_SOURCE_DIR "/tools/make_resource_bundle.py"),
                     dir + "/bundle.bin"};
    int n = 0;
    for (const TEntry& e : aEntries) {
        // The files are numbered, entry0.dat, entry1.dat and so on, because entry names may differ
        // in case only and would then collide on some file systems.
        const QString path = dir + QString("/entry%1.dat").arg(n++);
        WriteFile(path, e.Bytes);
        args << e.Name + "=" + path;
    }
    const test::ProcessResult r = test::RunProcess(test::PythonPath(), args);
    // A fatal assertion cannot be used in a function that returns a value, so a failed generator
    // is noted here and the test goes on with whatever bytes there are.
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.constData();
    return ReadFile(dir + "/bundle.bin");
}

QByteArray Lookup(TorvResourceGroupInline& aGroup, const QString& aName) {
    // The 11 stale bytes must be gone from the result. Without them, a lookup that merely appended
    // or wrote nothing could pass, above all for an empty entry.
    TMemoryStream out(QByteArray("stale bytes"));
    aGroup.SaveResourceToStream(aName, out);
    EXPECT_EQ(out.Position(), out.Size()) << "left after the copied bytes";
    return out.Bytes();
}

QByteArray Stored(TorvResourceGroupInline& aGroup) {
    TMemoryStream out;
    aGroup.WriteData(out);
    return out.Bytes();
}

void Load(TorvResourceGroupInline& aGroup, const QByteArray& aData) {
    TMemoryStream in(aData);
    aGroup.ReadData(in);
}

// The explicit size 2 keeps the zero byte, which would otherwise end the text. The two literals
// are separate because the C of "Corrupt" is a hex digit and would be read as part of the escape.
const QByteArray kCorruptContent = QByteArray("\x16\x00", 2) + "Corrupt resource data.";

}  // namespace

TEST(ResourceGroupInline, GeneratedBundleFindsEntriesIgnoringCase) {
    QM_REQUIRE_PYTHON_MODULE("zlib");
    QByteArray big;
    // As 7 and 256 share no factor, the low bytes run through all 256 values before they repeat,
    // zero included. Item 37 is 259, stored as 3.
    for (int i = 0; i < 3000; ++i)
        big.append(char(i * 7));
    const QByteArray data = Generate({{"MSWC1252.dat", "first"},
                                      {"accents.ttf", big},
                                      {"mswc1252.DAT", "second"},
                                      {"empty.bin", QByteArray()},
                                      {"Caf\u00e9.dat", "cafe"}});
    const QString path = test::TempDir() + "/g.bin";
    WriteFile(path, data);

    TorvResourceGroupInline group;
    group.LoadFromResourceFile(path);
    EXPECT_EQ(group.Resource().MemoryStream.Position(), 0);
    EXPECT_EQ(Lookup(group, "MSWC1252.dat"), "first");
    EXPECT_EQ(Lookup(group, "mswc1252.dat"), "first") << "the first of two equal names wins";
    EXPECT_EQ(Lookup(group, "ACCENTS.TTF"), big);
    EXPECT_EQ(Lookup(group, "empty.bin"), QByteArray());
    EXPECT_EQ(Lookup(group, "Caf\u00e9.dat"), "cafe") << "names are Windows-1252 text";
    EXPECT_EQ(MessageOf([&] { Lookup(group, "MSWC9999.dat"); }),
              "Exception: Resource MSWC9999.dat not found.");
    EXPECT_EQ(MessageOf([&] { Lookup(group, "CAF\u00c9.dat"); }),
              "Exception: Resource CAF\u00c9.dat not found.")
        << "case is ignored for ASCII letters only";

    // Storing gives exactly the generator's bytes, and loading them again the same content.
    EXPECT_EQ(Stored(group), data);
    TorvResourceGroupInline again;
    Load(again, Stored(group));
    EXPECT_EQ(again.Resource().MemoryStream.Bytes(), group.Resource().MemoryStream.Bytes());
}

TEST(ResourceGroupInline, EmptyBundleIsTheBannerAlone) {
    TorvResourceGroupInline group;
    // One length byte of 63 and 63 characters make up the 64 bytes.
    const QByteArray stored = Stored(group);
    ASSERT_EQ(stored.size(), 64);
    EXPECT_EQ(uint8_t(stored[0]), 63);
    EXPECT_TRUE(stored.contains("Orvanta"));
    EXPECT_TRUE(stored.endsWith(' ')) << "padded with blanks";

    // Python is asked for only here, after the checks that do without it.
    QM_REQUIRE_PYTHON_MODULE("zlib");
    EXPECT_EQ(Generate({}), stored);

    TorvResourceGroupInline loaded;
    Load(loaded, stored);
    EXPECT_EQ(loaded.Resource().MemoryStream.Size(), 0);
    EXPECT_EQ(MessageOf([&] { Lookup(loaded, "OEM.dat"); }),
              "Exception: Resource OEM.dat not found.");
    EXPECT_EQ(Stored(loaded), stored);
}

TEST(ResourceGroupInline, CorruptDataLeavesTheMarker) {
    QByteArray banner = QByteArray(1, char(63)) + QByteArray("Some other maker").leftJustified(63);
    QByteArray valid;
    {
        TorvResourceGroupInline group;
        valid = Stored(group);
    }
    // Changing one letter keeps every length right, so only a comparison that respects case can
    // reject this banner.
    QByteArray lowerCaseMaker = valid;
    lowerCaseMaker.replace("Orvanta", "orvanta");
    // The last two cases claim more text than there is: 63 characters with 7 present, and 10 with
    // none.
    const struct {
        const char* Name;
        QByteArray Data;
    } cases[] = {
        {"empty value", QByteArray()},
        {"banner without the maker", banner + QByteArray(10, 'x')},
        {"maker's name in the wrong case", lowerCaseMaker},
        {"banner longer than the value", QByteArray(1, char(63)) + "Orvanta"},
        {"length byte only", QByteArray(1, char(10))},
    };
    for (const auto& c : cases) {
        TorvResourceGroupInline group;
        EXPECT_EQ(MessageOf([&] { Load(group, c.Data); }), "no exception") << c.Name;
        EXPECT_EQ(group.Resource().MemoryStream.Bytes(), kCorruptContent) << c.Name;
        EXPECT_EQ(group.Resource().MemoryStream.Position(), 0) << c.Name;
        // The marker also has to pass as the content of a group: looking up its own text ends in
        // the ordinary message, not in a read error.
        EXPECT_EQ(MessageOf([&] { Lookup(group, "Corrupt resource data."); }),
                  "Exception: Resource Corrupt resource data. not found.")
            << c.Name;
    }
}

TEST(ResourceGroupInline, DamagedContentRaises) {
    // A content whose one entry points past the end.
    QByteArray content = QByteArray(
        "\x01\x00\x03\x00"
        "a.b\x00\x00",
        9);
    content += QByteArray("\x0F\x00\x00\x00\x10\x00\x00\x00", 8);
    content += "short";
    TMemoryStream packed(content);
    CompressMemoryStream(packed);
    TorvResourceGroupInline group;
    const QByteArray banner = Stored(group);
    Load(group, banner + packed.Bytes());
    // The load itself accepts this content unchanged; the bad entry shows only when it is looked
    // up.
    EXPECT_EQ(group.Resource().MemoryStream.Bytes(), content);
    EXPECT_EQ(MessageOf([&] { Lookup(group, "A.B"); }), "EReadError: Stream read error");

    // A compressed part that inflates to less than recorded fails the load.
    QByteArray shortPart = packed.Bytes();
    // The leading 32-bit number becomes 23 while the packed bytes still inflate to 22. Calling
    // data() detaches the copy, so packed stays intact.
    qToLittleEndian<int32_t>(int32_t(content.size() + 1), shortPart.data());
    TorvResourceGroupInline other;
    EXPECT_EQ(MessageOf([&] { Load(other, banner + shortPart); }), "EReadError: Stream read error");
}

TEST(ResourceGroupInline, SetResourceCopiesAtThePosition) {
    TorvResourceGroupInline source, target;
    source.Resource().MemoryStream.WriteBytes("payload");
    // This write leaves the position after "head-", and the copy goes in there instead of
    // replacing the content.
    target.Resource().MemoryStream.WriteBytes("head-");
    target.SetResource(source.Resource());
    EXPECT_EQ(target.Resource().MemoryStream.Bytes(), "head-payload");
}

TEST(ResourceGroupInline, LoadsFromAQtResource) {
    QM_REQUIRE_PYTHON_MODULE("zlib");
    const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/rcc";
    const std::string rccPath = rcc.toStdString();
    QM_REQUIRE_TOOL(rccPath.c_str());
    const QString dir = test::TempDir();
    // The bundle lies beside test.qrc because the entry in that file is a relative path; prefix
    // and file name together give ":/bundles/codepages.bin".
    WriteFile(dir + "/codepages.bin", Generate({{"OEM.dat", "oem bytes"}}));
    WriteFile(dir + "/test.qrc",
              "<RCC><qresource prefix=\"/bundles\"><file>codepages.bin</file></qresource></RCC>");
    const test::ProcessResult r =
        test::RunProcess(rcc, {"--binary", dir + "/test.qrc", "-o", dir + "/test.rcc"});
    ASSERT_EQ(r.ExitCode, 0) << r.StdErr.constData();
    ASSERT_TRUE(QResource::registerResource(dir + "/test.rcc"));

    TorvResourceGroupInline group;
    group.LoadFromResourceFile(":/bundles/codepages.bin");
    EXPECT_EQ(Lookup(group, "oem.dat"), "oem bytes");
    // Registered resources are shared by the whole process, so the bundle is taken out again for
    // the tests that follow.
    QResource::unregisterResource(dir + "/test.rcc");
}
