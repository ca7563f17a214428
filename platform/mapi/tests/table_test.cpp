// Contents tables: batches, the delivery-time restriction the read loop
// applies, sorting on one key and the text match of a content restriction.
#include "store_fixture.h"

namespace mapi::testing {
namespace {

constexpr std::uint64_t kDay = 864000000000ULL;
constexpr std::uint64_t kBase = 133000000000000000ULL;  // a day in 2022

class TableTest : public StoreFixture {
protected:
    // Messages "msg000".."msgNNN", one day apart.
    void Fill(int n) {
        for (int k = 0; k < n; ++k) {
            char subject[16];
            std::snprintf(subject, sizeof subject, "msg%03d", k);
            SaveMessage(top_.get(), subject, kBase + static_cast<std::uint64_t>(k) * kDay);
        }
    }

    std::vector<std::string> Subjects(IMAPITable* table) {
        AllRows rows(table, {PR_SUBJECT_A});
        std::vector<std::string> out;
        for (ULONG r = 0; r < rows.size(); ++r) out.emplace_back(rows.at(r, 0).Value.lpszA);
        return out;
    }
};

TEST_F(TableTest, QueryRowsReadsBatchesUntilAnEmptyOne) {
    Fill(120);
    Ref<IMAPITable> table;
    ASSERT_EQ(top_->GetContentsTable(0, table.put()), S_OK);
    ULONG cols[] = {PR_ENTRYID, PR_SUBJECT_W, PR_MESSAGE_DELIVERY_TIME, PR_HASATTACH};
    SPropTagArray columns{4, cols};
    ASSERT_EQ(table->SetColumns(&columns, 0), S_OK);
    std::vector<ULONG> batches;
    for (;;) {
        SRowSet* rows = nullptr;
        ASSERT_EQ(table->QueryRows(50, 0, &rows), S_OK);
        ULONG n = rows->cRows;
        if (n) {
            EXPECT_EQ(rows->aRow[0].cValues, 4u);
            EXPECT_EQ(rows->aRow[0].lpProps[0].ulPropTag, PR_ENTRYID);
            EXPECT_EQ(rows->aRow[0].lpProps[3].ulPropTag, PR_HASATTACH);
        }
        FreeProws(rows);
        if (n == 0) break;
        batches.push_back(n);
    }
    EXPECT_EQ(batches, (std::vector<ULONG>{50, 50, 20}));
}

TEST_F(TableTest, DeliveryTimeRestrictionKeepsTheRangeInclusive) {
    Fill(10);
    SPropValue from = Time(PR_MESSAGE_DELIVERY_TIME, kBase + 3 * kDay);
    SPropValue to = Time(PR_MESSAGE_DELIVERY_TIME, kBase + 6 * kDay);
    SRestriction both[2] = {};
    both[0].rt = RES_PROPERTY;
    both[0].res.resProperty = {RELOP_GE, PR_MESSAGE_DELIVERY_TIME, &from};
    both[1].rt = RES_PROPERTY;
    both[1].res.resProperty = {RELOP_LE, PR_MESSAGE_DELIVERY_TIME, &to};
    SRestriction range{};
    range.rt = RES_AND;
    range.res.resAnd = {2, both};

    Ref<IMAPITable> table;
    ASSERT_EQ(top_->GetContentsTable(0, table.put()), S_OK);
    ASSERT_EQ(table->Restrict(&range, TBL_BATCH), S_OK);
    EXPECT_EQ(TableRows(table.get()), 4u);
    EXPECT_EQ(Subjects(table.get()), (std::vector<std::string>{"msg003", "msg004", "msg005", "msg006"}));

    // A message without a delivery time never matches.
    Ref<IMessage> undated;
    ASSERT_EQ(top_->CreateMessage(nullptr, 0, undated.put()), S_OK);
    ASSERT_EQ(undated->SaveChanges(0), S_OK);
    Ref<IMAPITable> fresh;
    ASSERT_EQ(top_->GetContentsTable(0, fresh.put()), S_OK);
    EXPECT_EQ(AllRows(fresh.get(), {PR_SUBJECT_A}, &range).size(), 4u);
}

TEST_F(TableTest, SortsOnOneKeyAndRefusesMore) {
    SaveMessage(top_.get(), "beta", kBase);
    SaveMessage(top_.get(), "Alpha", kBase + kDay);
    SaveMessage(top_.get(), "gamma", kBase + 2 * kDay);
    Ref<IMAPITable> table;
    ASSERT_EQ(top_->GetContentsTable(0, table.put()), S_OK);

    SSortOrder bySubject{PR_SUBJECT_W, TABLE_SORT_ASCEND};
    SSortOrderSet ascending{1, 0, 0, &bySubject};
    ASSERT_EQ(table->SortTable(&ascending, 0), S_OK);
    EXPECT_EQ(Subjects(table.get()), (std::vector<std::string>{"Alpha", "beta", "gamma"}));

    SSortOrder byTime{PR_MESSAGE_DELIVERY_TIME, TABLE_SORT_DESCEND};
    SSortOrderSet descending{1, 0, 0, &byTime};
    ASSERT_EQ(table->SortTable(&descending, 0), S_OK);
    EXPECT_EQ(Subjects(table.get()), (std::vector<std::string>{"gamma", "Alpha", "beta"}));

    SSortOrder two[2] = {bySubject, byTime};
    SSortOrderSet twoKeys{2, 0, 0, two};
    EXPECT_EQ(table->SortTable(&twoKeys, 0), MAPI_E_TOO_COMPLEX);
}

TEST_F(TableTest, ContentRestrictionMatchesTexts) {
    SaveMessage(top_.get(), "MSEMS", kBase);
    SaveMessage(top_.get(), "msems", kBase);
    SaveMessage(top_.get(), "MSEMS service", kBase);
    struct Case {
        ULONG fuzzy;
        std::vector<std::string> expected;
    } cases[] = {
        {FL_FULLSTRING, {"MSEMS"}},
        {FL_FULLSTRING | FL_IGNORECASE, {"MSEMS", "msems"}},
        {FL_PREFIX, {"MSEMS", "MSEMS service"}},
        {FL_SUBSTRING | FL_IGNORECASE, {"MSEMS", "msems", "MSEMS service"}},
    };
    for (const Case& c : cases) {
        SPropValue wanted = Text(PR_SUBJECT_A, "MSEMS");
        SRestriction match{};
        match.rt = RES_CONTENT;
        match.res.resContent = {c.fuzzy, PR_SUBJECT_A, &wanted};
        Ref<IMAPITable> table;
        ASSERT_EQ(top_->GetContentsTable(0, table.put()), S_OK);
        ASSERT_EQ(table->Restrict(&match, 0), S_OK);
        EXPECT_EQ(Subjects(table.get()), c.expected) << "fuzzy level " << c.fuzzy;
    }
}

TEST_F(TableTest, UnsupportedRestrictionAndTooManyRows) {
    SaveMessage(top_.get(), "one", kBase);
    SaveMessage(top_.get(), "two", kBase);
    Ref<IMAPITable> table;
    ASSERT_EQ(top_->GetContentsTable(0, table.put()), S_OK);
    SRestriction other{};
    other.rt = 0x02;  // RES_NOT: no caller builds it
    EXPECT_EQ(table->Restrict(&other, 0), MAPI_E_TOO_COMPLEX);
    SRowSet* rows = nullptr;
    EXPECT_EQ(HrQueryAllRows(table.get(), nullptr, nullptr, nullptr, 1, &rows), MAPI_E_TABLE_TOO_BIG);
    EXPECT_EQ(rows, nullptr);
}

}  // namespace
}  // namespace mapi::testing
