// The object-state record (merge, byte form) and the logic's object-state
// table and model extents read from their marker-section files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "events/ByteStream.h"
#include "events/types/ObjectState.h"
#include "gamelogic/ObjectStateTable.h"
#include "utility/Diagnostics.h"
#include "support/Capability.h"

using GameLogicView::ObjectState;
using GameLogicView::ObjectStateTable;
using Geometry::Vector3;

namespace {

// Builds a record from the id constructor, field by field, so tests can compare whole records with
// ==; the argument order (id, flags, model, material, effect, texture, technique, alpha) is not
// the serialized order.
ObjectState Record(int32_t id, int32_t flags, int32_t model, int32_t material, int32_t effect, int32_t texture,
                   int32_t technique, float alpha) {
    ObjectState s(id);
    s.flags = flags;
    s.modelId = model;
    s.materialId = material;
    s.effectId = effect;
    s.textureId = texture;
    s.techniqueId = technique;
    s.alpha = alpha;
    return s;
}

// ---- the record ------------------------------------------------------------------
TEST(ObjectStateRecord, UnsetIsZeroIdAndFlagsMinusOneElsewhere) {
    // A default record has id 0 and flags 0, and every other id field and alpha at -1, the marker
    // that MergeDefaults treats as unset.
    EXPECT_EQ(ObjectState(), Record(0, 0, -1, -1, -1, -1, -1, -1.0f));
}

// Merging (1, 2, -1, 5, -1, -1, 6, -1) with (9, 4, 7, 8, 10, 11, 12, 0.5): the id stays 1, the
// flags become 2 | 4 = 6, model, effect, texture and alpha come from the defaults (7, 10, 11,
// 0.5), and material 5 and technique 6 are kept.
TEST(ObjectStateRecord, MergeFillsOnlyUnsetFieldsAndOrsTheFlags) {
    ObjectState mine = Record(1, 2, -1, 5, -1, -1, 6, -1.0f);
    mine.MergeDefaults(Record(9, 4, 7, 8, 10, 11, 12, 0.5f));
    EXPECT_EQ(mine, Record(1, 6, 7, 5, 10, 11, 6, 0.5f));

    // An alpha set to something else than exactly -1 stays, even 0.
    ObjectState clear = Record(1, 0, -1, -1, -1, -1, -1, 0.0f);
    clear.MergeDefaults(Record(2, 0, 1, 1, 1, 1, 1, 0.5f));
    EXPECT_EQ(clear.alpha, 0.0f);
}

// Serialize writes eight four-byte words in the order the test name lists them, filling exactly 32
// bytes, and reading them back gives an equal record.
TEST(ObjectStateRecord, WritesEightWordsStateTechniqueModelMaterialEffectTextureAlphaFlags) {
    const ObjectState s = Record(1, 2, 3, 4, 5, 6, 7, 1.0f);
    uint8_t buf[32];
    EventSystem::ByteWriter w(buf, sizeof buf);
    s.Serialize(w);
    ASSERT_FALSE(w.HasOverflowed());
    ASSERT_EQ(w.GetSize(), 32u);
    const uint8_t expected[32] = {1, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0,    0,
                                  5, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0x80, 0x3F, 2, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(buf, expected, 32));

    ObjectState back;
    EventSystem::ByteReader r(buf, 32);
    back.Deserialize(r);
    EXPECT_FALSE(r.HasFailed());
    EXPECT_EQ(back, s);
}

// Thirty bytes hold seven whole words, 28 bytes; the eighth does not fit, so the writer reports
// overflow and its size stays at 28.
TEST(ObjectStateRecord, ThirtyBytesOfRoomTakeSevenWordsAndOverflow) {
    uint8_t buf[30];
    EventSystem::ByteWriter w(buf, sizeof buf);
    Record(1, 2, 3, 4, 5, 6, 7, 1.0f).Serialize(w);
    EXPECT_TRUE(w.HasOverflowed());
    EXPECT_EQ(w.GetSize(), 28u);
}

// Thirty-one zero bytes are one short of a record, so the reader fails and never reports reading
// more bytes than it was given.
TEST(ObjectStateRecord, ShortInputFailsTheReader) {
    uint8_t buf[31] = {};
    ObjectState s;
    EventSystem::ByteReader r(buf, sizeof buf);
    s.Deserialize(r);
    EXPECT_TRUE(r.HasFailed());
    EXPECT_LE(r.GetBytesRead(), 31u);
}

// ---- the table ----------------------------------------------------------------------
class ObjectStateFiles : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, named from the process id and the test name, so
    // tests do not share files; the sink keeps only error-severity messages in m_errors.
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("mirav-objstates-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        Utility::SetProblemSink([this](Utility::Severity s, const std::string& m) {
            if (s == Utility::Severity::Error) m_errors.push_back(m);
        });
    }
    // The sink is removed before the folder, so the lambda that captures this is not called after
    // the fixture is gone.
    void TearDown() override {
        Utility::SetProblemSink(nullptr);
        std::filesystem::remove_all(m_dir);
    }

    // Writes the text to a file in the test's folder, replacing any earlier file of that name; the
    // temporary stream closes at the end of the statement, so the file is complete before Load
    // reads it.
    std::string File(const std::string& name, const std::string& text) {
        const auto path = (m_dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    // Loads both texts; an empty extents text stands for a valid empty list.
    bool Load(const std::string& states, const std::string& extents = "EXTENT_START 0") {
        return m_table.Load(File("states.ini", states), File("extents.ini", extents));
    }
    // The -99 fields show whether GetState filled the record, and a missing id fails the
    // expectation with the id in its message.
    ObjectState State(int32_t id) {
        ObjectState s = Record(-99, -99, -99, -99, -99, -99, -99, -99.0f);
        EXPECT_TRUE(m_table.GetState(id, s)) << "state " << id;
        return s;
    }

    std::filesystem::path m_dir;
    std::vector<std::string> m_errors;
    ObjectStateTable m_table;
};

// Any word may come before a state id ("STATE", "S"), and fields that are not named keep -1.
TEST_F(ObjectStateFiles, ReadsTheStatesOfTheExample) {
    EXPECT_TRUE(Load("STATES_START STATE 4 MODEL 7 ALPHA 0.5 STATE 5 FLAGS 3 STATES_END"));
    EXPECT_EQ(m_table.States().size(), 2u);
    EXPECT_EQ(State(4), Record(4, 0, 7, -1, -1, -1, -1, 0.5f));
    EXPECT_EQ(State(5), Record(5, 3, -1, -1, -1, -1, -1, -1.0f));
    EXPECT_TRUE(m_errors.empty());
}

// Text outside the markers is ignored, line breaks and tabs count as spaces, and a word such as
// "Player" or "block_red" also works as the word before an id.
TEST_F(ObjectStateFiles, ReadsEveryKeywordAndAnyHeaderWordOverLines) {
    EXPECT_TRUE(Load("anything before\nSTATES_START\n"
                     "Player 12\n  MODEL 1 TEXTURE 2\n\tTECHNIQUE 3 EFFECT 4 MATERIAL 5 FLAGS 6 ALPHA 0.25\n"
                     "block_red 13 MODEL 9\n"
                     "STATES_END\nafter"));
    EXPECT_EQ(State(12), Record(12, 6, 1, 5, 4, 2, 3, 0.25f));
    EXPECT_EQ(State(13), Record(13, 0, 9, -1, -1, -1, -1, -1.0f));
}

// After EXTENT_START comes a count, then entries of a model id and three floats; GetStateAndExtent
// follows state 4 to model 7 and returns that model's extent.
TEST_F(ObjectStateFiles, ReadsTheModelExtents) {
    EXPECT_TRUE(Load("STATES_START S 4 MODEL 7 STATES_END", "header EXTENT_START 2\n7 0.5 1 1.5\n8 2 2 2\n"));
    Vector3 e(-1, -1, -1);
    EXPECT_TRUE(m_table.GetStateAndExtent(4, e));
    EXPECT_EQ(e, Vector3(0.5f, 1, 1.5f));
    EXPECT_EQ(m_table.ModelExtents().at(8), Vector3(2, 2, 2));
}

// Failed lookups leave the outputs as they were: state 6 is absent, and state 5 exists but its
// model 3 has no extent.
TEST_F(ObjectStateFiles, LookUpsOfAbsentIdsFailAndLeaveTheOutput) {
    Load("STATES_START S 4 MODEL 7 S 5 MODEL 3 STATES_END", "EXTENT_START 1 7 1 1 1");
    ObjectState s = Record(1, 1, 1, 1, 1, 1, 1, 1.0f);
    EXPECT_FALSE(m_table.GetState(6, s));
    EXPECT_EQ(s, Record(1, 1, 1, 1, 1, 1, 1, 1.0f));
    Vector3 e(9, 9, 9);
    EXPECT_FALSE(m_table.GetStateAndExtent(5, e)) << "model 3 has no extent";
    EXPECT_FALSE(m_table.GetStateAndExtent(6, e)) << "no state 6";
    EXPECT_EQ(e, Vector3(9, 9, 9));
}

// A load merges by key, so state 1 and model 1's extent from the first load remain, while state 2
// and model 2's extent are replaced.
TEST_F(ObjectStateFiles, ALaterLoadKeepsEntriesItDoesNotRedefine) {
    Load("STATES_START S 1 MODEL 1 S 2 MODEL 2 STATES_END", "EXTENT_START 2 1 1 1 1 2 2 2 2");
    Load("STATES_START S 2 MODEL 20 STATES_END", "EXTENT_START 1 2 5 5 5");
    EXPECT_EQ(State(1).modelId, 1);
    EXPECT_EQ(State(2).modelId, 20);
    EXPECT_EQ(m_table.ModelExtents().at(1), Vector3(1, 1, 1));
    EXPECT_EQ(m_table.ModelExtents().at(2), Vector3(5, 5, 5));
}

// An empty section still stores one record, under id 0, equal to the default record.
TEST_F(ObjectStateFiles, ASectionWithoutStatesStoresTheUnsetRecordUnderZero) {
    EXPECT_TRUE(Load("STATES_START STATES_END"));
    EXPECT_EQ(m_table.States().size(), 1u);
    EXPECT_EQ(State(0), ObjectState());
}

// ---- damaged files: a logged error and what was read before the damage ---------------
TEST_F(ObjectStateFiles, StatesWithoutEndMarkerKeepWhatWasReadAndLogAnError) {
    // Load returns false, yet both states read so far are kept, including state 5, which was still
    // being read when the text ended; the one error names the missing end marker.
    EXPECT_FALSE(Load("STATES_START S 4 MODEL 7 S 5 FLAGS 3"));
    EXPECT_EQ(State(4), Record(4, 0, 7, -1, -1, -1, -1, -1.0f));
    EXPECT_EQ(State(5), Record(5, 3, -1, -1, -1, -1, -1, -1.0f)) << "the state being read is kept";
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_NE(m_errors[0].find("STATES_END"), std::string::npos) << m_errors[0];
}

// Without the start marker nothing is stored, even though the end marker is there.
TEST_F(ObjectStateFiles, StatesWithoutStartMarkerReadNothingAndLogAnError) {
    EXPECT_FALSE(Load("S 4 MODEL 7 STATES_END"));
    EXPECT_TRUE(m_table.States().empty());
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_NE(m_errors[0].find("STATES_START"), std::string::npos) << m_errors[0];
}

// "seven" is not a number, so reading stops at that value: state 5 keeps flags 3 but no model,
// state 6 is never read, and one error is logged.
TEST_F(ObjectStateFiles, AMalformedValueEndsTheListKeepingTheStatesSoFar) {
    EXPECT_FALSE(Load("STATES_START S 4 MODEL 7 S 5 FLAGS 3 MODEL seven S 6 MODEL 6 STATES_END"));
    EXPECT_EQ(State(4).modelId, 7);
    EXPECT_EQ(State(5), Record(5, 3, -1, -1, -1, -1, -1, -1.0f)) << "the bad value is not stored";
    ObjectState s;
    EXPECT_FALSE(m_table.GetState(6, s)) << "nothing after the damage";
    EXPECT_EQ(m_errors.size(), 1u);
}

TEST_F(ObjectStateFiles, AMalformedStateIdEndsTheList) {
    // "four" as an id stops the list, so only state 4 is stored.
    EXPECT_FALSE(Load("STATES_START S 4 MODEL 7 S four MODEL 1 STATES_END"));
    EXPECT_EQ(m_table.States().size(), 1u);
    EXPECT_EQ(State(4).modelId, 7);
    EXPECT_EQ(m_errors.size(), 1u);
}

TEST_F(ObjectStateFiles, ExtentCountLargerThanItsEntriesKeepsTheEntriesAndLogsAnError) {
    // The count 5 promises more than the two complete entries plus the partial "3 3", so models 1
    // and 2 are stored and the error quotes the count.
    EXPECT_FALSE(Load("STATES_START STATES_END", "EXTENT_START 5 1 1 1 1 2 2 2 2 3 3"));
    EXPECT_EQ(m_table.ModelExtents().size(), 2u);
    EXPECT_EQ(m_table.ModelExtents().at(2), Vector3(2, 2, 2));
    EXPECT_EQ(m_table.ModelExtents().count(3), 0u) << "a partial entry is not stored";
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_NE(m_errors[0].find("count 5"), std::string::npos) << m_errors[0];
}

TEST_F(ObjectStateFiles, ExtentsWithoutStartMarkerOrWithABadCountReadNothing) {
    // No marker, a negative count, a count that is not a number, and a marker with no count each
    // leave the extents empty with exactly one error; a fresh table and a cleared list for each
    // case keep earlier cases out of the counts.
    for (const char* text : {"2 1 1 1 1 2 2 2 2", "EXTENT_START -1 1 1 1 1", "EXTENT_START many 1 1 1 1",
                             "EXTENT_START"}) {
        SCOPED_TRACE(text);
        ObjectStateTable fresh;
        m_errors.clear();
        EXPECT_FALSE(fresh.Load(File("s.ini", "STATES_START STATES_END"), File("e.ini", text)));
        EXPECT_TRUE(fresh.ModelExtents().empty());
        EXPECT_EQ(m_errors.size(), 1u);
    }
}

TEST_F(ObjectStateFiles, MissingFilesAreLoggedErrors) {
    // Each missing file logs its own error, two in all, and both maps stay empty.
    EXPECT_FALSE(m_table.Load((m_dir / "none.ini").string(), (m_dir / "none2.ini").string()));
    EXPECT_TRUE(m_table.States().empty());
    EXPECT_TRUE(m_table.ModelExtents().empty());
    EXPECT_EQ(m_errors.size(), 2u);
}

TEST_F(ObjectStateFiles, TheShippedFilesLoad) {
    // Run from the game's data folder, as the tests are.
    if (!std::filesystem::exists(ObjectStateTable::kStatesFile)) MIRAV_MISSING_CAPABILITY("the shipped object states are missing from data/");
    EXPECT_TRUE(m_table.Load(ObjectStateTable::kStatesFile, ObjectStateTable::kExtentsFile));
    // The message is streamed only when the expectation fails, so front() is read only when
    // m_errors has an entry.
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_FALSE(m_table.States().empty());
}

}  // namespace
