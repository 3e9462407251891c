/*
 * Exercises TObjectEx through small subclasses that differ in one respect: the exception class
 * they raise, whether their RaiseException throws, or their log tag. Raised runs a call and turns
 * the exception it throws into a pair of class name and message, so a test can compare both at
 * once. The remaining tests read class names, the results of checks and comparisons, and
 * registered log tags directly from temporary objects.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/ObjectEx.h"
#include "rtl/Exceptions.h"

using namespace qm;

namespace {

QM_DECLARE_EXCEPTION(ETestReaderException, Exception);

class TPlainObject : public TObjectEx {};

class TTestReader : public TObjectEx {
public:
    void RaiseException(const QString& aMessage) const override {
        throw ETestReaderException(aMessage);
    }
};

// An override that forgets to throw.
class TCarelessObject : public TObjectEx {
public:
    void RaiseException(const QString&) const override {}
};

class TOwnTagObject : public TObjectEx {
public:
    int32_t GetLogTag() const override {
        // The local static registers the tag on the first call and returns that same number
        // afterwards.
        static const int32_t tag = RegLogTag(QStringLiteral("TOwnTagObject"));
        return tag;
    }
};

template <typename T>
struct TBox : TObjectEx {};

// What RaiseError raised: its class name and message.
std::pair<QString, QString> Raised(const std::function<void()>& aCall) {
    try {
        aCall();
    } catch (const Exception& e) {
        return {e.ClassName(), e.Message()};
    }
    // Reached only when aCall returned normally. ADD_FAILURE does not stop the test, so the empty
    // pair goes back and the caller's comparison fails as well.
    ADD_FAILURE() << "nothing raised";
    return {};
}

TEST(ObjectEx, RaiseErrorRaisesTheClassTheObjectNames) {
    const TPlainObject plain;
    const TTestReader reader;
    const TCarelessObject careless;
    // The careless object expects plain Exception: RaiseError must raise even when the overridden
    // RaiseException returns.
    const struct {
        const TObjectEx* object;
        const char* className;
    } cases[] = {
        {&plain, "Exception"},
        {&reader, "ETestReaderException"},
        {&careless, "Exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        EXPECT_EQ(Raised([&] { c.object->RaiseError(QStringLiteral("bad glyph")); }),
                  std::make_pair(QString(c.className), QStringLiteral("bad glyph")));
        EXPECT_EQ(Raised([&] {
                      c.object->RaiseError(QStringLiteral("glyph %d of %s"), {7, "Sans"});
                  }),
                  std::make_pair(QString(c.className), QStringLiteral("glyph 7 of Sans")));
    }
    // The table compares class names as text; this checks the C++ type that a catch clause would
    // see.
    EXPECT_THROW(reader.RaiseError(QStringLiteral("x")), ETestReaderException);
}

TEST(ObjectEx, BadFormatRaisesWithTheFormattingErrorAsText) {
    const TTestReader reader;
    // Text cannot fill %d. The conversion error must not escape as EConvertError: its text becomes
    // the message of the object's own exception class.
    auto [className, message] =
        Raised([&] { reader.RaiseError(QStringLiteral("%d"), {QStringLiteral("text")}); });
    EXPECT_EQ(className, "ETestReaderException");
    EXPECT_TRUE(message.startsWith("Format raised an EConvertError exception for %d Message: "))
        << message.toStdString();

    // Two placeholders with one argument fail in the same way.
    std::tie(className, message) =
        Raised([&] { reader.RaiseError(QStringLiteral("%d and %d"), {1}); });
    EXPECT_EQ(className, "ETestReaderException");
    EXPECT_TRUE(message.startsWith("Format raised an EConvertError exception for %d and %d"))
        << message.toStdString();
}

TEST(ObjectEx, RaiseNamedErrorPrefixesTheClassName) {
    const TPlainObject plain;
    EXPECT_EQ(
        Raised([&] { plain.RaiseNamedError<EReadError>(QStringLiteral("Load failed")); }),
        std::make_pair(QStringLiteral("EReadError"), QStringLiteral("TPlainObject.Load failed")));
}

TEST(ObjectEx, ClassNameDropsNamespaces) {
    EXPECT_EQ(TPlainObject().ClassName(), "TPlainObject");
    EXPECT_EQ(TObjectEx().ClassName(), "TObjectEx");
    // Only the qualification of the class itself is dropped; the template argument keeps its qm::.
    EXPECT_EQ(TBox<qm::TObjectEx>().ClassName(), "TBox<qm::TObjectEx>");
}

TEST(ObjectEx, ChecksAndComparisonsGiveNothing) {
    const TPlainObject a;
    const TPlainObject b;
    EXPECT_TRUE(a.CheckCondition(true, QStringLiteral("x")));
    EXPECT_FALSE(a.CheckCondition(false, QStringLiteral("x")));
    // With a true condition the unsuitable argument for %d does no harm.
    EXPECT_TRUE(a.CheckCondition(true, QStringLiteral("%d"), {QStringLiteral("not a number")}));
    EXPECT_FALSE(a.CheckCondition(false, QStringLiteral("%d"), {1}));
    // Equals is false even for an object compared with itself.
    EXPECT_FALSE(a.Equals(a));
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(a.ToString().isEmpty());
}

TEST(ObjectEx, LogTagsAreRegisteredOncePerName) {
    const TPlainObject plain;
    const int32_t defaultTag = plain.LogTag();
    EXPECT_GE(defaultTag, 1000);
    // TTestReader does not override GetLogTag, so it shares the default tag.
    EXPECT_EQ(TTestReader().LogTag(), defaultTag);
    const int32_t ownTag = TOwnTagObject().LogTag();
    EXPECT_GE(ownTag, 1000);
    EXPECT_NE(ownTag, defaultTag);
    // Names match without regard to case. The tag has to be registered above, so that this call
    // finds it again.
    EXPECT_EQ(plain.RegLogTag(QStringLiteral("townTagOBJECT")), ownTag);
}

}  // namespace
