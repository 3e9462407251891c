// Reading and writing glyf records: the byte cases, the limits the writer
// refuses, and hostile records made by tools/make_glyf_fixtures.py.
#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fontdata/FontException.h"
#include "glyph/GlyphTestSupport.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {
namespace {

QByteArray WriteTTF(TOutlineBase& aOutline, bool aOverlap = false, bool aHinting = false) {
    return Written([&](TStream& s) { aOutline.SaveToStreamTTF(s, aOverlap, aHinting, false); });
}

QByteArray WriteMembers(TOutlineBase& aOutline) {
    return Written([&](TStream& s) { aOutline.SaveToStreamWoffComposite(s); });
}

void Read(TOutlineBase& aOutline, const QByteArray& aRecord, int64_t aEnd = -1) {
    TMemoryStream stream(aRecord);
    aOutline.LoadFromGlyfStream(stream, 7, 0, aEnd < 0 ? aRecord.size() : aEnd);
}

class GlyfDataTest : public ::testing::Test {
protected:
    TFontContainer font;
    TGlyphContainer* a = AddNamedGlyph(font, "a");
    TGlyphContainer* glyph = AddNamedGlyph(font, "g");
    TOutlineBase& outline = *glyph->MainOutline();
};

TEST_F(GlyfDataTest, SimpleRecordBytes) {
    struct TCase {
        const char* Name;
        std::function<void(TOutlineBase&)> Build;
        bool Overlap, Hinting;
        const char* Hex;
    };
    auto square = [](TOutlineBase& o) { AddContour(o, {{0, 0}, {0, 100}, {100, 100}, {100, 0}}); };
    const TCase cases[] = {
        {"square", square, false, false, "0001 0000 0000 0064 0064 0003 0000 31353315 64 6464"},
        {"overlap starts its own run", square, true, false,
         "0001 0000 0000 0064 0064 0003 0000 71353315 64 6464"},
        {"instructions with hinting",
         [&](TOutlineBase& o) {
             square(o);
             o.SetInstructions(Hex("b001"));
         },
         false, true, "0001 0000 0000 0064 0064 0003 0002 b001 31353315 64 6464"},
        {"instructions left out without hinting",
         [&](TOutlineBase& o) {
             square(o);
             o.SetInstructions(Hex("b001"));
         },
         false, false, "0001 0000 0000 0064 0064 0003 0000 31353315 64 6464"},
        {"open contour as closed",
         [&](TOutlineBase& o) {
             square(o);
             o.Elements().OutlineContours().Items(0)->SetClosed(false);
         },
         false, false, "0001 0000 0000 0064 0064 0003 0000 31353315 64 6464"},
        {"300 equal flags in runs of 256",
         [](TOutlineBase& o) {
             TContour* c = o.Elements().AddPath(bcQuadraticTTF)->Contour();
             for (int i = 0; i < 300; ++i)
                 c->AddNewPoint(0, 0, true);
         },
         false, false, "0001 0000 0000 0000 0000 012b 0000 39ff 392b"},
        {"coordinates clamp to int16",
         [](TOutlineBase& o) {
             AddContour(o, {{40000, 0}});
         },
         false, false, "0001 7fff 0000 7fff 0000 0000 0000 21 7fff"},
        {"off-curve and long deltas",
         [](TOutlineBase& o) {
             AddContour(o, {{-300, 0}, {-300, 2, false}, {500, 2}});
         },
         false, false, "0001 fed4 0000 01f4 0002 0002 0000 21 34 21 fed4 0320 02"},
    };
    for (const TCase& c : cases) {
        TGlyphContainer* g = AddNamedGlyph(font, c.Name);
        c.Build(*g->MainOutline());
        EXPECT_EQ(WriteTTF(*g->MainOutline(), c.Overlap, c.Hinting).toHex(), Hex(c.Hex).toHex())
            << c.Name;
    }
}

TEST_F(GlyfDataTest, MemberBytes) {
    struct TCase {
        const char* Name;
        std::function<void(TCompositeMember&)> Set;
        const char* Hex;
    };
    const TCase cases[] = {
        {"word offsets", [](TCompositeMember& m) { m.offsetX = 200, m.offsetY = 10; },
         "0003 0000 00c8 000a"},
        {"byte offsets", [](TCompositeMember& m) { m.offsetX = -128, m.offsetY = 127; },
         "0002 0000 80 7f"},
        {"one scale", [](TCompositeMember& m) { m.xScale = m.yScale = 0.5; },
         "000a 0000 00 00 2000"},
        {"x and y scale", [](TCompositeMember& m) { m.xScale = 0.5, m.yScale = 0.75; },
         "0042 0000 00 00 2000 3000"},
        {"two by two", [](TCompositeMember& m) { m.scale01 = 0.2; },
         "0082 0000 00 00 4000 0ccd 0000 4000"},
        {"flags travel",
         [](TCompositeMember& m) {
             m.UseRound = m.UseMetrics = true;
             m.ScaledComponentOffset = true;
         },
         "0a06 0000 00 00"},
        {"point matching keeps its numbers",
         [](TCompositeMember& m) {
             m.AreXYValues = false;
             m.Match1 = 200;
             m.Match2 = 3;
         },
         "0000 0000 c8 03"},
        {"point numbers above 255 as words",
         [](TCompositeMember& m) {
             m.AreXYValues = false;
             m.Match1 = 300;
             m.Match2 = 3;
         },
         "0001 0000 012c 0003"},
    };
    for (const TCase& c : cases) {
        TGlyphContainer* g = AddNamedGlyph(font, c.Name);
        c.Set(*AddMember(*g->MainOutline(), a));
        EXPECT_EQ(WriteMembers(*g->MainOutline()).toHex(), Hex(c.Hex).toHex()) << c.Name;
    }
}

TEST_F(GlyfDataTest, CompositeRecordWithInstructionsAndOverlap) {
    AddContour(*a->MainOutline(), {{0, 0}, {0, 10}, {10, 10}});
    AddMember(outline, a, 1, 2);
    AddMember(outline, a, -3, 4.5);  // 4.5 rounds to 4
    outline.SetInstructions(Hex("b001"));
    EXPECT_EQ(WriteTTF(outline, true, true).toHex(),
              Hex("ffff fffd 0002 000b 000f  0422 0000 0102  0102 0000 fd04  0002 b001").toHex());
    EXPECT_EQ(WriteMembers(outline).toHex(), Hex("0022 0000 0102  0102 0000 fd04").toHex());
    EXPECT_EQ(WriteTTF(outline, false, false).toHex(),
              Hex("ffff fffd 0002 000b 000f  0022 0000 0102  0002 0000 fd04").toHex());
}

TEST_F(GlyfDataTest, WriterRefusesWhatTheRecordCannotHold) {
    struct TCase {
        const char* Name;
        std::function<void(TOutlineBase&)> Build;
    };
    const TCase cases[] = {
        {"65536 points",
         [](TOutlineBase& o) {
             TContour* c = o.Elements().AddPath(bcQuadraticTTF)->Contour();
             for (int i = 0; i < 65536; ++i)
                 c->AddNewPoint(0, 0, true);
         }},
        {"32768 contours",
         [](TOutlineBase& o) {
             for (int i = 0; i < 32768; ++i)
                 o.Elements().AddPath(bcQuadraticTTF)->Contour()->AddNewPoint(0, 0, true);
         }},
        {"65536 bytes of instructions",
         [](TOutlineBase& o) {
             AddContour(o, {{0, 0}});
             o.SetInstructions(QByteArray(65536, 'x'));
         }},
        {"a point distance beyond int16",
         [](TOutlineBase& o) {
             AddContour(o, {{-30000, 0}, {30000, 0}});
         }},
        {"hybrid",
         [this](TOutlineBase& o) {
             AddContour(o, {{0, 0}});
             AddMember(o, a);
         }},
    };
    for (const TCase& c : cases) {
        TGlyphContainer* g = AddNamedGlyph(font, c.Name);
        c.Build(*g->MainOutline());
        EXPECT_THROW(WriteTTF(*g->MainOutline(), false, true), FontException) << c.Name;
    }
    const std::function<void(TCompositeMember&)> members[] = {
        [](TCompositeMember& m) { m.offsetX = 40000; },
        [](TCompositeMember& m) { m.offsetY = -32769; },
        [](TCompositeMember& m) { m.xScale = 2; },
        [](TCompositeMember& m) { m.scale10 = -2.5; },
    };
    for (const auto& set : members) {
        TGlyphContainer* g = AddNamedGlyph(font, "member");
        set(*AddMember(*g->MainOutline(), a));
        EXPECT_THROW(WriteTTF(*g->MainOutline()), FontException);
    }
    TGlyphContainer* g = AddNamedGlyph(font, "hybrid");
    AddContour(*g->MainOutline(), {{0, 0}});
    AddMember(*g->MainOutline(), a);
    EXPECT_EQ(MessageOf([&] { WriteTTF(*g->MainOutline()); }),
              "FontException: Glyph with both contours and composite glyph members not supported");
}

TEST_F(GlyfDataTest, ReadingSimpleRecords) {
    Read(outline, Hex("0001 0000 0000 0064 0064 0003 0002 b001 31353315 64 6464"));
    ASSERT_EQ(outline.NumberOfContours(), 1);
    const TContour* c = outline.Elements().OutlineContours().Items(0);
    EXPECT_TRUE(c->Closed());
    EXPECT_EQ(c->BezierCurve(), bcQuadraticTTF);
    EXPECT_EQ(c->Items(2)->Coordinate.X, 100);
    EXPECT_EQ(c->Items(3)->Coordinate.Y, 0);
    EXPECT_EQ(outline.Instructions(), Hex("b001"));
    // Written back the same, hinting included.
    EXPECT_EQ(WriteTTF(outline, false, true).toHex(),
              Hex("0001 0000 0000 0064 0064 0003 0002 b001 31353315 64 6464").toHex());

    // A record of 0 contours is left empty.
    Read(outline, Hex("0000 0000 0000 0000 0000"));
    EXPECT_TRUE(outline.IsEmpty());
    // A repeat running past the points is cut; the next glyph's bytes are not read.
    Read(outline, Hex("0001 0000 0000 0000 0000 0001 0000 39 05 0000"));
    EXPECT_EQ(outline.NumberOfPoints(), 2);
    // The last end point 65535 gives no points at all.
    EXPECT_THROW(Read(outline, Hex("0001 0000 0000 0000 0000 ffff 0000 01")), FontException);
}

TEST_F(GlyfDataTest, ReadingIsBoundedByTheRecord) {
    const QByteArray square = Hex("0001 0000 0000 0064 0064 0003 0000 31353315 64 6464");
    QByteArray twice = square + square;
    TMemoryStream stream(twice);
    outline.LoadFromGlyfStream(stream, 0, 0, square.size() - 1);
    EXPECT_TRUE(outline.IsEmpty());
    outline.LoadFromGlyfStream(stream, 0, square.size(), twice.size());
    EXPECT_EQ(outline.NumberOfPoints(), 4);
    EXPECT_EQ(stream.Position(), twice.size());
}

// Whatever a record gives, the outline announces the change once when it was
// empty before (every outline an import fills) and the same points result as
// when it held something that the record replaces.
TEST_F(GlyfDataTest, EachRecordIsAnnouncedOnce) {
    struct TCase {
        const char* Name;
        const char* Record;
        int32_t Points;
    };
    const TCase cases[] = {
        {"a plain record that waits", "0001 0000 0000 0064 0064 0003 0000 31353315 64 6464", 4},
        {"a simple record read at once", "0001 0000 0000 0000 0000 0001 0000 39 05 0000", 2},
        {"a composite", "ffff 0000 0000 0064 0064 0002 0000 0000", 0},
        {"no contours", "0000 0000 0000 0000 0000", 0},
        {"an unknown contour count", "fffe 0000 0000 0000 0000", 0},
        {"a record cut inside its flags", "0001 0000 0000 0000 0000 0003 0000 3f", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray table = Hex(c.Record);
        for (const bool held : {false, true}) {
            SCOPED_TRACE(held ? "replacing a square" : "into an empty outline");
            TOutlineBase& target = *AddNamedGlyph(font, held ? "held" : "fresh")->MainOutline();
            if (held) AddContour(target, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
            int announced = 0;
            const std::function<void(TOutlineBase*)> layerHears = target.OnChange;
            target.OnChange = [&](TOutlineBase* aSender) {
                ++announced;
                if (layerHears) layerHears(aSender);
            };
            QStringList warnings;
            {
                TWarningScope scope(warnings);
                target.LoadFromGlyfTable(table, 7, 0, table.size());
            }
            target.OnChange = layerHears;
            if (held)
                EXPECT_GE(announced, 1);
            else
                EXPECT_EQ(announced, 1);
            EXPECT_TRUE(target.BoundingBoxesOutdated());
            EXPECT_EQ(target.NumberOfPoints(), c.Points);
        }
    }
}

// Reading a record from the table's bytes keeps a plain simple record waiting,
// measured by its flags alone; read at once or on first use, the outline, its
// counts, box, instructions and warnings are those of reading it from a stream.
TEST_F(GlyfDataTest, WaitingRecordsReadAsRecordsReadAtOnce) {
    struct TCase {
        const char* Name;
        const char* Record;
        bool Waits;
        int32_t Padding = 0;
    };
    const TCase cases[] = {
        {"short deltas, one each", "0001 0000 0000 0064 0064 0003 0000 31353315 64 6464", true},
        {"a run of short deltas", "0001 0000 0000 0004 0004 0003 0000 3f03 01010101 01010101",
         true},
        {"a run of long deltas", "0001 fff6 0000 0064 0014 0001 0001 b0 0901 0064 ff92 0014 ffec",
         true},
        {"runs of mixed widths",
         "0001 0000 0000 0064 0064 0004 0000 0b01 37 3901 050a14 0064ff9c0a", true},
        {"padding after the record", "0001 0000 0000 0004 0004 0003 0000 3f03 01010101 01010101",
         true, 3},
        {"an empty contour", "0003 0000 0000 0004 0004 0001 0001 0003 0000 3f03 01010101 01010101",
         true},
        {"zero deltas repeated, fewer bytes than two a point",
         "0001 0000 0000 0000 0000 0003 0000 39 03", true},
        {"a coordinate byte missing", "0001 0000 0000 0000 0000 0001 0000 0901 0064 ff92 0014",
         false},
        {"a repeat past the points", "0001 0000 0000 0000 0000 0001 0000 39 05 0000", false},
        {"flags cut short", "0001 0000 0000 0000 0000 0003 0000 3f", false},
        {"instructions cut short", "0001 0000 0000 0000 0000 0000 0004 b001", false},
        {"decreasing end points", "0002 0000 0000 0000 0000 0003 0001 0000 37 37 0101 0101", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray record = Hex(c.Record) + QByteArray(c.Padding, '\0');
        TGlyphContainer* eagerGlyph = AddNamedGlyph(font, "eager");
        TOutlineBase& eager = *eagerGlyph->MainOutline();
        QStringList eagerWarnings, lazyWarnings;
        {
            TWarningScope scope(eagerWarnings);
            Read(eager, record);
        }
        // The next glyph's bytes follow in the table; they are never read.
        const QByteArray table = record + Hex("3f3f 0101 0101");
        {
            TWarningScope scope(lazyWarnings);
            outline.LoadFromGlyfTable(table, 7, 0, record.size());
        }
        EXPECT_EQ(lazyWarnings, eagerWarnings);
        EXPECT_EQ(outline.RecordWaits(), c.Waits);
        EXPECT_EQ(outline.GlyphType(), eager.GlyphType());
        EXPECT_EQ(outline.NumberOfContours(), eager.NumberOfContours());
        EXPECT_EQ(outline.NumberOfPoints(), eager.NumberOfPoints());
        const TDoubleRect box = outline.BoundingBox(), eagerBox = eager.BoundingBox();
        EXPECT_EQ(QList<double>({box.Left, box.Top, box.Right, box.Bottom}),
                  QList<double>({eagerBox.Left, eagerBox.Top, eagerBox.Right, eagerBox.Bottom}));
        EXPECT_EQ(outline.Instructions(), eager.Instructions());
        EXPECT_FALSE(outline.RecordWaits());
        EXPECT_EQ(WriteTTF(outline, false, true).toHex(), WriteTTF(eager, false, true).toHex());
    }
}

class GlyfFixtureTest : public GlyfDataTest {
protected:
    void SetUp() override {
        QM_REQUIRE_PYTHON_MODULE("fontTools");
        const ProcessResult result = RunProcess(
            PythonPath(), {QStringLiteral(QM_SOURCE_DIR "/tools/make_glyf_fixtures.py")});
        ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
        fixtures = QJsonDocument::fromJson(result.StdOut).object();
        const QJsonArray records = fixtures["records"].toArray();
        const QJsonArray order = fixtures["order"].toArray();
        set.SetGlyphCount(records.size());
        for (qsizetype i = 0; i < records.size(); ++i) {
            TGlyphContainer* g = set.Items(i);
            g->SetName(order[i].toString());
            g->Layers().AddMaster(set.FontMasters().DefaultMaster());
            Read(*g->MainOutline(), QByteArray::fromHex(records[i].toString().toLatin1()));
        }
        set.InitCompositeConnections();
    }

    TOutlineBase& Glyph(const char* aName) {
        TGlyphContainer* g = nullptr;
        EXPECT_TRUE(set.GlyphByName(QString::fromLatin1(aName), g)) << aName;
        return *g->MainOutline();
    }

    QByteArray Record(const char* aName) {
        TGlyphContainer* g = nullptr;
        set.GlyphByName(QString::fromLatin1(aName), g);
        return QByteArray::fromHex(
            fixtures["records"].toArray()[g->GlyphIndex()].toString().toLatin1());
    }

    QByteArray Loose(const char* aName) {
        return QByteArray::fromHex(fixtures["loose"].toObject()[aName].toString().toLatin1());
    }

    void ExpectPoints(const char* aName) {
        TOutlineContours contours;
        Glyph(aName).ConvertToSimple(contours);
        const QJsonArray expected = fixtures["expected"].toObject()[aName].toArray();
        qsizetype i = 0;
        for (const TContour* c : contours)
            for (const TTrueTypePoint* p : *c) {
                ASSERT_LT(i, expected.size()) << aName;
                EXPECT_NEAR(p->Coordinate.X, expected[i].toArray()[0].toDouble(), 1e-9)
                    << aName << i;
                EXPECT_NEAR(p->Coordinate.Y, expected[i].toArray()[1].toDouble(), 1e-9)
                    << aName << i;
                ++i;
            }
        EXPECT_EQ(i, expected.size()) << aName;
    }

    TFontContainer set;
    QJsonObject fixtures;
};

TEST_F(GlyfFixtureTest, PointMatchingAboveOneTwentySevenAndChained) {
    const TCompositeMember* matched = Glyph("chained").Elements().OutlineComponents().Items(2);
    EXPECT_FALSE(matched->AreXYValues);
    EXPECT_EQ(matched->Match1, 262);
    EXPECT_EQ(matched->Match2, 1);
    // Still matched, the members are written with their point numbers.
    EXPECT_EQ(WriteTTF(Glyph("chained")).mid(10).toHex(), Record("chained").mid(10).toHex());
    EXPECT_EQ(WriteTTF(Glyph("matched")).mid(10).toHex(), Record("matched").mid(10).toHex());
    for (const char* name : {"matched", "chained"}) {
        Glyph(name).FixAllNotAreXYValues();
        ExpectPoints(name);
    }
    EXPECT_TRUE(matched->AreXYValues);
}

TEST_F(GlyfFixtureTest, TwoByTwoMember) {
    const TCompositeMember* m = Glyph("twobytwo").Elements().OutlineComponents().Items(0);
    EXPECT_TRUE(m->Is2By2());
    ExpectPoints("twobytwo");
    EXPECT_EQ(WriteTTF(Glyph("twobytwo")).mid(10).toHex(), Record("twobytwo").mid(10).toHex());
}

TEST_F(GlyfFixtureTest, MutualReferencesLoseTheClosingMember) {
    EXPECT_EQ(Glyph("mutualA").Elements().Count(), 1);
    EXPECT_TRUE(Glyph("mutualB").IsEmpty());
    EXPECT_EQ(Glyph("mutualA").NumberOfComponentDepth(), 1);
}

TEST_F(GlyfFixtureTest, DeepChainRaises) {
    TOutlineContours contours;
    EXPECT_THROW(Glyph("chain0").ConvertToSimple(contours), FontException);
    EXPECT_THROW(Glyph("chain0").NumberOfComponentDepth(), FontException);
    EXPECT_EQ(Glyph("chain250").NumberOfComponentDepth(), 50);
}

TEST_F(GlyfFixtureTest, HostileRecords) {
    Read(outline, Loose("decreasing"));
    EXPECT_TRUE(outline.IsEmpty());
    Read(outline, Loose("equalEnds"));
    ASSERT_EQ(outline.NumberOfContours(), 2);
    EXPECT_EQ(outline.Elements().OutlineContours().Items(0)->Count(), 4);
    EXPECT_EQ(outline.Elements().OutlineContours().Items(1)->Items(0)->Coordinate.X, 20);
    for (const char* cut : {"cutSimple", "cutComposite", "cutInstructions"}) {
        Read(outline, Loose(cut));
        EXPECT_TRUE(outline.Elements().Count() == 0) << cut;
    }
}

}  // namespace
}  // namespace qm::test
