// Automation values: ownership of texts and objects, kinds of index and text
// arguments, and texts of every Unicode plane through a VARIANT and back.
#include <gtest/gtest.h>

#include "com/com_variant.h"

namespace com {
namespace {

class Thing : public IDispatch {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        *out = nullptr;
        if (!(iid == IID_IDispatch)) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IDispatch*>(this);
        return S_OK;
    }
};

TEST(VariantTest, OwnsItsTextAndItsReference) {
    long objects = LiveObjects(), strings = LiveStrings();
    {
        auto* thing = new Thing;
        Variant a, b;
        a.SetDispatch(thing);
        thing->Release();  // the value holds the last reference
        EXPECT_EQ(LiveObjects(), objects + 1);
        ASSERT_EQ(VariantCopy(&b.v, &a.v), S_OK);
        a.SetText(u"text");
        EXPECT_EQ(LiveObjects(), objects + 1);  // b still holds it
        ASSERT_EQ(VariantCopy(&b.v, &a.v), S_OK);
        EXPECT_EQ(LiveObjects(), objects);
        EXPECT_EQ(LiveStrings(), strings + 2);
        EXPECT_EQ(View(b.v.bstrVal), u"text");
    }
    EXPECT_EQ(LiveObjects(), objects);
    EXPECT_EQ(LiveStrings(), strings);
}

TEST(VariantTest, IndexAndTextArgumentsTakeOnlyTheirKinds) {
    Variant v;
    LONG n = 0;
    std::u16string text;
    v.SetI2(7);
    EXPECT_EQ(IndexOf(v.v, &n), S_OK);
    EXPECT_EQ(n, 7);
    v.SetI4(-70000);
    EXPECT_EQ(IndexOf(v.v, &n), S_OK);
    EXPECT_EQ(n, -70000);
    EXPECT_EQ(TextOf(v.v, &text), DISP_E_TYPEMISMATCH);
    for (auto set : {+[](Variant& x) { x.SetNull(); }, +[](Variant& x) { x.SetBool(true); },
                     +[](Variant& x) { x.SetDate(1.5); }, +[](Variant& x) { x.SetText(u"3"); },
                     +[](Variant& x) { VariantClear(&x.v); }}) {
        set(v);
        EXPECT_EQ(IndexOf(v.v, &n), DISP_E_TYPEMISMATCH) << v.v.vt;
    }
    v.SetText(u"");
    EXPECT_EQ(TextOf(v.v, &text), S_OK);
    EXPECT_TRUE(text.empty());
}

TEST(VariantTest, TextsOfEveryPlaneRoundTrip) {
    // One character of each plane that holds characters, and the ends of the
    // basic plane around the surrogates.
    std::u16string wide = u"A\u00E9\uD7FF\uE000\uFFFD";
    for (char32_t c : {U'\U00010348', U'\U0002A6D6', U'\U00031350', U'\U000E0041', U'\U000FFFFD', U'\U0010FFFD'}) {
        c -= 0x10000;
        wide += static_cast<char16_t>(0xD800 + (c >> 10));
        wide += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
    std::string utf8 = Utf16ToUtf8(wide);
    Variant v;
    ASSERT_TRUE(v.SetText(Utf8ToUtf16(utf8)));
    EXPECT_EQ(SysStringLen(v.v.bstrVal), wide.size());
    EXPECT_EQ(Utf16ToUtf8(View(v.v.bstrVal)), utf8);
    EXPECT_EQ(View(v.v.bstrVal), wide);
}

}  // namespace
}  // namespace com
