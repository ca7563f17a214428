// Contacts, lists and tasks of the test system through vlrun into a
// GroupWise address book and task list and back into the test system, in
// more than one process zone: compare_round_trip_records.py reads both
// sides' records and finds every field GroupWise has a place for as it was.
// The fields it has none for are named below.
#include "module.h"
#include "round_trip_records.h"
#include "zone_job_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// What a GroupWise entry has no place for: a middle name of its own (the
// display name keeps it) and a second line of the home address; a group's
// notes. What a task has none for: a state between open and done (its
// percent, status and sub-kind; whether it is done is compared), a
// reminder, a completion date, a repeat rule, and the whole-day flag (its
// dates are whole days all the same).
const char kCannotHold[] =
    "contact:MiddleName,HomeStreet2;list:notes;"
    "task:entry_type,percent,TaskStatus,Reminder,ReminderTime,CompleteDate,Recur_Type,Interval,DaysOfWeek,EndType,"
    "AllDay";

class VelgroupwiseRoundTripTest : public zone_jobs::GwZoneJobTest {
protected:
    VelgroupwiseRoundTripTest() : GwZoneJobTest("velgroupwise-round-trip") {}
};

TEST_P(VelgroupwiseRoundTripTest, ContactsListsAndTasksComeBackFieldByField) {
    round_trip::WriteRecords(root_ / "in");
    const std::string bob = "GROUPWISE\n%.database = bob\n%.password = bob-pw\n";
    const auto side = [&](const char* Side) {
        std::string lines = std::string(Side) + ".tag = " + bob;
        for (size_t at; (at = lines.find('%')) != std::string::npos;) lines.replace(at, 1, Side);
        return std::string(Side) + ".system = 8\n" + lines;
    };
    const std::string dummyIn = "source.system = 39\nsource.tag = DUMMY\nsource.database = " + (root_ / "in").string() + "\n";
    const std::string dummyOut = "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " + (root_ / "out").string() + "\n";
    for (const auto& [dataType, adrType, folder] :
         {std::tuple{1, 1, "Contacts"}, std::tuple{3, static_cast<int>(ADRTYPE_TASKS), "Tasks"}}) {
        const std::string kind = std::to_string(dataType), type = std::to_string(adrType);
        ProgramRun run = Run("in" + kind, "datatype = " + kind + "\n" + dummyIn + "convert = " + folder + "\n" +
                                              side("target") + "target.adrtype = " + type + "\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        run = Run("out" + kind, "datatype = " + kind + "\n" + side("source") + "source.adrtype = " + type + "\n" +
                                    (dataType == 1 ? "convert = Frequent Contacts\n" : "") + dummyOut);
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    const ProgramRun check = round_trip::CompareRoundTrip(root_, GetParam(), kCannotHold);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("8 contacts and lists, 6 tasks agree"), std::string::npos) << check.output;
}

INSTANTIATE_TEST_SUITE_P(Zones, VelgroupwiseRoundTripTest, ::testing::ValuesIn(zone_jobs::kZones),
                         [](const auto& info) { return ZoneTestName(info.param); });

}  // namespace
