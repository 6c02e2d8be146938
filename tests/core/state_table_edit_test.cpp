// Editing of writable binding arrays, and dispatch through an edited array.
#include "core/state_table_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_root.h"

namespace {

// Starts with its record, as the panel itself is passed to the load and emit calls.
struct Panel {
    StateMachine sm;
    std::string last;
};

// The three handlers differ in prefix and result, so either one shows which binding was reached,
// and `last` keeps the event name as it was delivered.
int panel_first(Panel *p, const char *event, const char *) {
    p->last = std::string("first:") + event;
    return 1;
}
int panel_second(Panel *p, const char *event, const char *) {
    p->last = std::string("second:") + event;
    return 2;
}
int panel_third(Panel *p, const char *event, const char *) {
    p->last = std::string("third:") + event;
    return 3;
}

constexpr EventBinding<Panel> panel_base_state[] = {
    {"OnTimedOut", panel_first}, {"Press", panel_first}, {nullptr, nullptr}};

using Binding = EventBinding<Panel>;

// Index 2 is already empty and ends the reset, so "Stale" behind it is not touched.
TEST(StateTableEdit, ResetClearsUpToTheFirstEmptyBinding) {
    Binding table[5] = {{"A", panel_first}, {"B", panel_first}, {}, {"Stale", panel_first}, {}};
    reset_state_entry(table);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table[i].event, nullptr);
        EXPECT_EQ(table[i].handler, nullptr);
    }
    EXPECT_STREQ(table[3].event, "Stale");
}

// Four bindings shrink to two. C and D at indexes 2 and 3 must not stay visible behind the copied
// pair.
TEST(StateTableEdit, ReloadCopiesTheSourceOverALongerTable) {
    Binding table[6] = {
        {"A", panel_first}, {"B", panel_first}, {"C", panel_first}, {"D", panel_first}};
    ASSERT_EQ(reload_state(table, panel_base_state), 0);
    EXPECT_EQ(state_binding_count<Panel>(table), 2u);
    EXPECT_STREQ(table[0].event, "OnTimedOut");
    EXPECT_STREQ(table[1].event, "Press");
    EXPECT_EQ(table[2].event, nullptr);
    EXPECT_EQ(table[3].event, nullptr);
}

// A binding left behind an earlier gap is not revived: the copy is ended after the source.
TEST(StateTableEdit, ReloadEndsTheTableAfterTheSource) {
    // Copying just the two bindings would fill the gap at index 1 and join "Stale" to the table,
    // making the count 3.
    Binding table[5] = {{"A", panel_first}, {}, {"Stale", panel_third}};
    ASSERT_EQ(reload_state(table, panel_base_state), 0);
    EXPECT_EQ(state_binding_count<Panel>(table), 2u);
    EXPECT_EQ(table[2].event, nullptr);
    EXPECT_EQ(table[2].handler, nullptr);
}

TEST(StateTableEdit, ReloadRefusesATableWithoutRoomAndLeavesItAlone) {
    // Two bindings and their terminator need three places and the array has two, so the reload is
    // refused before anything is written.
    Binding table[2] = {{"A", panel_first}};
    EXPECT_EQ(reload_state(table, panel_base_state), -1);
    EXPECT_STREQ(table[0].event, "A");
}

TEST(StateTableEdit, ReplaceChangesHandlersOfSameNamesInAnyCaseAndAppendsNewOnes) {
    Binding table[5] = {};
    ASSERT_EQ(reload_state(table, panel_base_state), 0);
    // The first change matches an existing name and takes no room; the second is new and goes to
    // the end, giving 2 + 1 = 3 bindings and a terminator in five places.
    const Binding changes[] = {{"ontimedout", panel_second}, {"Release", panel_third}, {}};
    ASSERT_EQ(replace_state(table, changes), 0);
    ASSERT_EQ(state_binding_count<Panel>(table), 3u);
    EXPECT_STREQ(table[0].event, "OnTimedOut");  // the name stays, the handler changes
    EXPECT_EQ(table[0].handler, panel_second);
    EXPECT_EQ(table[1].handler, panel_first);
    EXPECT_STREQ(table[2].event, "Release");
    EXPECT_EQ(table[2].handler, panel_third);
    EXPECT_EQ(table[3].event, nullptr);
}

TEST(StateTableEdit, ReplaceRefusesWhenTheAppendsDoNotFit) {
    Binding table[3] = {};
    ASSERT_EQ(reload_state(table, panel_base_state), 0);
    // The table is full with two bindings and a terminator. "Press" alone could be replaced, but
    // "Release" needs a fourth place, so the edit is refused as a whole and not half applied.
    const Binding changes[] = {{"Press", panel_second}, {"Release", panel_third}, {}};
    EXPECT_EQ(replace_state(table, changes), -1);
    EXPECT_EQ(table[1].handler, panel_first);  // unchanged, even the replaceable binding
    EXPECT_EQ(table[2].event, nullptr);
    // Replacing needs no free place, so it succeeds on the same full table.
    const Binding only_replace[] = {{"PRESS", panel_second}, {}};
    EXPECT_EQ(replace_state(table, only_replace), 0);
    EXPECT_EQ(table[1].handler, panel_second);
}

TEST(StateTableEdit, AnEditedTableDrivesTheObject) {
    TempRoot root;
    Panel panel;
    ata_state_machine_init(&panel.sm);
    Binding table[4] = {};
    reload_state(table, panel_base_state);
    ata_load_state(&panel, "PANEL STATE", table, 1, 0, nullptr);
    const Binding changes[] = {{"OnTimedOut", panel_third}, {}};
    // Edited after the load on purpose: the record points at this array, so the running state uses
    // the new handler at its next lookup without being loaded again. The array must therefore stay
    // alive until the release below.
    replace_state(table, changes);
    EXPECT_EQ(ata_emit_event(&panel, "press", nullptr), 1);
    EXPECT_EQ(panel.last, "first:press");
    loop_advance(1000);
    EXPECT_EQ(panel.last, "third:OnTimedOut");
    ata_state_machine_release(&panel.sm);
}

}  // namespace
