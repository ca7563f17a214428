// Objects and strings of the COM layer: live counts, string lengths and
// contents, start-up nesting, UTF conversions and knob lists.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "com/com_object.h"
#include "com/com_string.h"
#include "com/fault_knobs.h"

namespace com {
namespace {

// An object with only the base's reference counting; constructing and destroying it moves the
// live-object count.
class Thing : public IUnknown {};

TEST(ComObjectTest, ReleaseOfTheLastReferenceEndsTheObject) {
    long before = LiveObjects();
    auto* t = new Thing;
    EXPECT_EQ(LiveObjects(), before + 1);
    // A new object starts with one reference, so the first AddRef answers 2.
    EXPECT_EQ(t->AddRef(), 2u);
    EXPECT_EQ(t->Release(), 1u);
    EXPECT_EQ(LiveObjects(), before + 1);
    IUnknown* p = t;
    // The last reference goes here, which ends the object and leaves the pointer null.
    SafeRelease(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(LiveObjects(), before);
}

TEST(ComObjectTest, HoldersReleaseWhatTheyOwn) {
    long objects = LiveObjects(), strings = LiveStrings();
    {
        Ref<Thing> ref;
        ref.p = new Thing;
        Bstr text(SysAllocString(u"x"));
        EXPECT_EQ(LiveObjects(), objects + 1);
        EXPECT_EQ(LiveStrings(), strings + 1);
    }
    EXPECT_EQ(LiveObjects(), objects);
    EXPECT_EQ(LiveStrings(), strings);
}

TEST(ComObjectTest, StartUpNests) {
    // Start-up state is per thread, so any count left over by an earlier test on this thread would
    // break the nesting checks.
    ASSERT_FALSE(IsInitialized());
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    EXPECT_TRUE(IsInitialized());
    CoUninitialize();
    EXPECT_FALSE(IsInitialized());
    CoUninitialize();  // one too many changes nothing
    EXPECT_FALSE(IsInitialized());
}

TEST(ComObjectTest, StartUpBelongsToItsThread) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    bool otherThread = true;
    // A fresh thread has its own zero count, whatever this thread did.
    std::thread([&] { otherThread = IsInitialized(); }).join();
    EXPECT_FALSE(otherThread);
    std::thread([&] {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);  // each thread starts on its own
        CoUninitialize();
    }).join();
    EXPECT_TRUE(IsInitialized());
    CoUninitialize();
    EXPECT_FALSE(IsInitialized());
}

TEST(ComStringTest, CountedStringsKeepZerosAndAreCounted) {
    long before = LiveStrings();
    // The zero in the middle checks that the length comes from the prefix and not from scanning
    // for a terminator.
    const char16_t text[] = {u'a', 0, u'b'};
    BSTR s = SysAllocStringLen(text, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(View(s), std::u16string_view(text, 3));
    EXPECT_EQ(s[3], 0);
    BSTR t = SysAllocString(u"h\u00e9llo");
    // The accented character is one UTF-16 unit, so five characters give a length of 5.
    EXPECT_EQ(SysStringLen(t), 5u);
    EXPECT_EQ(LiveStrings(), before + 2);
    SysFreeString(s);
    SysFreeString(t);
    SysFreeString(nullptr);
    EXPECT_EQ(LiveStrings(), before);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

TEST(ComStringTest, Utf8RoundTripAndBadBytes) {
    EXPECT_EQ(Utf8ToUtf16("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x93\xA7"), u"Gr\u00fc\u00dfe \U0001F4E7");
    EXPECT_EQ(Utf16ToUtf8(u"Gr\u00fc\u00dfe \U0001F4E7"), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x93\xA7");
    // An invalid byte becomes U+FFFD and the rest of the input is still converted.
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    // A lone high surrogate is replaced as well, giving the three-byte UTF-8 form of U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(FaultKnobsTest, WellFormedItemsOnly) {
    std::map<std::string, unsigned long long> got;
    ReadKnobList("commit=2,bad,chunk=x,=4,size=-1,absent=1,commit=3,", [&](std::string_view n, unsigned long long v) {
        got[std::string(n)] = v;
    });
    // Only items with a name and an unsigned decimal value are reported, and a later item
    // overrides an earlier one with the same name.
    EXPECT_EQ(got, (std::map<std::string, unsigned long long>{{"absent", 1}, {"commit", 3}}));
    int count = 1;
    // The count is an lvalue changed by the call: with 1 it answers true once and false after
    // that.
    EXPECT_TRUE(TakeFault(count));
    EXPECT_FALSE(TakeFault(count));
}

}  // namespace
}  // namespace com
