// The named-property map of a store: lookups with and without create, ids
// from 0x8000, names back from ids, and the map kept in the file.
#include "store_fixture.h"

namespace mapi::testing {
namespace {

// These are the two property sets the lookups use. The first name is given by numeric id, the
// second by string.
GUID PsetidCommon = {0x00062008, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
GUID PsPublicStrings = {0x00020329, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class NamedPropsTest : public StoreFixture {
protected:
    // Asks for the same two names every time and checks the HRESULT. Returns the tags in request
    // order, or an empty vector when no array came back.
    std::vector<ULONG> Lookup(IMAPIProp* obj, ULONG flags, HRESULT expected) {
        char16_t keywords[] = u"Keywords";
        MAPINAMEID byId{&PsetidCommon, MNID_ID, {}};
        byId.Kind.lID = 0x8530;
        MAPINAMEID byName{&PsPublicStrings, MNID_STRING, {}};
        byName.Kind.lpwstrName = keywords;
        MAPINAMEID* names[] = {&byId, &byName};
        SPropTagArray* tags = nullptr;
        EXPECT_EQ(obj->GetIDsFromNames(2, names, flags, &tags), expected);
        std::vector<ULONG> out;
        if (tags) out.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
        MAPIFreeBuffer(tags);
        return out;
    }
};

TEST_F(NamedPropsTest, LookupWithoutCreateFindsNothingThenCreateHandsOutIds) {
    Ref<IMessage> msg;
    ASSERT_EQ(top_->CreateMessage(nullptr, 0, msg.put()), S_OK);
    // Before any create, both names come back as PT_ERROR with id 0, and the call returns a
    // warning rather than a failure.
    EXPECT_EQ(Lookup(msg.get(), 0, MAPI_W_ERRORS_RETURNED),
              (std::vector<ULONG>{PROP_TAG(PT_ERROR, 0), PROP_TAG(PT_ERROR, 0)}));
    std::vector<ULONG> created = Lookup(msg.get(), MAPI_CREATE, S_OK);
    // Ids are handed out from 0x8000 in request order, with zero type bits. PROP_TAG puts the id
    // in the upper half, so 0x8000 becomes 0x80000000 and 0x8001 becomes 0x80010000.
    EXPECT_EQ(created, (std::vector<ULONG>{0x80000000u, 0x80010000u}));
    // A lookup without create now finds the ids just made.
    EXPECT_EQ(Lookup(msg.get(), 0, S_OK), created);
    EXPECT_EQ(Lookup(top_.get(), MAPI_CREATE, S_OK), created);  // one map per store

    SPropTagArray asked{2, created.data()};
    SPropTagArray* tags = &asked;
    ULONG count = 0;
    MAPINAMEID** names = nullptr;
    // GetNamesFromIDs takes a pointer to the tag-array pointer and returns the names in the order
    // asked.
    ASSERT_EQ(msg->GetNamesFromIDs(&tags, nullptr, 0, &count, &names), S_OK);
    BufferGuard free{names};
    ASSERT_EQ(count, 2u);
    EXPECT_TRUE(*names[0]->lpguid == PsetidCommon);
    EXPECT_EQ(names[0]->ulKind, MNID_ID);
    EXPECT_EQ(names[0]->Kind.lID, 0x8530);
    EXPECT_EQ(names[1]->ulKind, MNID_STRING);
    EXPECT_EQ(std::u16string(names[1]->Kind.lpwstrName), u"Keywords");
}

TEST_F(NamedPropsTest, TheMapOutlivesTheSession) {
    std::vector<ULONG> created = Lookup(top_.get(), MAPI_CREATE, S_OK);
    Ref<IMsgStore> again;
    Ref<IMAPIFolder> top;
    // OpenStore on path_ reopens the same store file, and the ids created before must come back
    // unchanged.
    OpenStore(path_, again, top);
    EXPECT_EQ(Lookup(top.get(), 0, S_OK), created);

    // Another store file has its own map.
    Ref<IMsgStore> other;
    Ref<IMAPIFolder> otherTop;
    OpenStore(NewStorePath("other.db"), other, otherTop);
    // Only the HRESULT is checked: a fresh store file's map knows neither name.
    Lookup(otherTop.get(), 0, MAPI_W_ERRORS_RETURNED);
}

TEST_F(NamedPropsTest, UnknownIdsHaveNoName) {
    ULONG ids[] = {PR_SUBJECT_W, PROP_TAG(PT_LONG, 0x8123)};
    SPropTagArray asked{2, ids};
    SPropTagArray* tags = &asked;
    ULONG count = 0;
    MAPINAMEID** names = nullptr;
    // Neither a standard tag below 0x8000 nor an unassigned named id has a name. Each slot is null
    // and the call returns a warning.
    ASSERT_EQ(top_->GetNamesFromIDs(&tags, nullptr, 0, &count, &names), MAPI_W_ERRORS_RETURNED);
    BufferGuard free{names};
    EXPECT_EQ(names[0], nullptr);
    EXPECT_EQ(names[1], nullptr);
}

}  // namespace
}  // namespace mapi::testing
