// Keeps a machine's map (core/machine_map.h) true to its code.
//
// expect_map_matches_tables: every row names the event and the handler of its binding, in the
// table's order, and no binding lacks a row; no table and no table name comes twice; every
// target and every first table is a table of the map.
//
// MachineExplorer: runs every handler of every state on `object` under every given set-up and
// argument, with the engine's load observer recording the tables loaded on `object`: each
// load must be one of the row's targets, of a table of the map under the name the map gives it
// (a state missing from the map shows up here), and each target of each row must be loaded by
// at least one run (a stale arrow shows up here).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/machine_map.h"

template <class Owner>
struct MapVariant {
    const char *name;
    std::function<void(Owner *object)> setup;  // puts the object (and the store) in its case
};

template <class Owner>
void expect_map_matches_tables(const MachineMap<Owner> &map) {
    std::set<const void *> tables;
    std::set<std::string> table_names;
    for (size_t s = 0; s < map.state_count; ++s) {
        const StateMap<Owner> &state = map.states[s];
        EXPECT_TRUE(tables.insert(state.table).second)
            << map.name << ": " << state.table_name << " is the table of two states";
        EXPECT_TRUE(table_names.insert(state.table_name).second)
            << map.name << ": two tables named " << state.table_name;
        size_t i = 0;
        for (; state.table[i].event != nullptr; ++i) {
            const HandlerMap<Owner> &row = state.handlers[i];
            ASSERT_NE(row.event, nullptr)
                << state.table_name << ": no row for binding " << i << " " << state.table[i].event;
            EXPECT_STREQ(row.event, state.table[i].event) << state.table_name << " row " << i;
            EXPECT_EQ(row.handler, state.table[i].handler)
                << state.table_name << " " << row.event << ": the row names " << row.handler_name
                << ", not the bound handler";
            for (const EventBinding<Owner> *target : row.targets) {
                if (target == nullptr) continue;
                EXPECT_NE(machine_map_state(map, target), nullptr)
                    << state.table_name << " " << row.event << ": a target is no table of the map";
            }
        }
        EXPECT_EQ(state.handlers[i].event, nullptr)
            << state.table_name << ": rows beyond the table";
    }
    ASSERT_NE(map.initial[0], nullptr) << map.name << ": no first state";
    for (const EventBinding<Owner> *const *first = map.initial; *first != nullptr; ++first)
        EXPECT_NE(machine_map_state(map, *first), nullptr)
            << map.name << ": a first state is no table of the map";
}

template <class Owner>
class MachineExplorer {
  public:
    MachineExplorer(const MachineMap<Owner> &map, Owner *object) : map_(map), object_(object) {
        state_machine_set_load_observer(&MachineExplorer::observe, this);
    }
    ~MachineExplorer() { state_machine_set_load_observer(nullptr, nullptr); }
    MachineExplorer(const MachineExplorer &) = delete;
    MachineExplorer &operator=(const MachineExplorer &) = delete;

    // Every handler of every state under every variant with every argument.
    void run(const std::vector<MapVariant<Owner>> &variants,
             const std::vector<const char *> &arguments) {
        for (size_t s = 0; s < map_.state_count; ++s)
            for (size_t i = 0; map_.states[s].table[i].event != nullptr; ++i)
                for (const MapVariant<Owner> &variant : variants)
                    for (const char *argument : arguments)
                        run_one(map_.states[s], i, variant, argument);
    }

    // After run: each target of each row was reached by some run.
    void expect_every_arrow_taken() const {
        for (size_t s = 0; s < map_.state_count; ++s) {
            const StateMap<Owner> &state = map_.states[s];
            for (size_t i = 0; state.handlers[i].event != nullptr; ++i) {
                for (const EventBinding<Owner> *target : state.handlers[i].targets) {
                    if (target == nullptr) continue;
                    const StateMap<Owner> *to = machine_map_state(map_, target);
                    EXPECT_TRUE(taken_.count({key(state, i), target}) != 0)
                        << state.table_name << " " << state.handlers[i].event << " "
                        << state.handlers[i].handler_name << " -> "
                        << (to != nullptr ? to->table_name : "?")
                        << ": the map has the arrow, no run took it";
                }
            }
        }
    }

    int runs() const { return runs_; }

  private:
    static std::string key(const StateMap<Owner> &state, size_t index) {
        return std::string(state.table_name) + "/" + std::to_string(index);
    }

    static void observe(void *context, const StateMachine *sm, const char *name,
                        const void *table) {
        auto *self = static_cast<MachineExplorer *>(context);
        if (self->recording_ && sm == &self->object_->sm) self->loads_.emplace_back(name, table);
    }

    void run_one(const StateMap<Owner> &state, size_t index, const MapVariant<Owner> &variant,
                 const char *argument) {
        variant.setup(object_);
        ata_load_state(object_, state.name, state.table, -1, 0, nullptr);
        loads_.clear();
        recording_ = true;
        const EventBinding<Owner> &binding = state.table[index];
        binding.handler(object_, binding.event, argument);
        recording_ = false;
        ++runs_;
        const HandlerMap<Owner> &row = state.handlers[index];
        for (const auto &[name, table] : loads_) {
            const std::string where = std::string(state.table_name) + " " + binding.event + " (" +
                                      variant.name + ", argument " +
                                      (argument != nullptr ? argument : "null") + ")";
            const StateMap<Owner> *loaded =
                machine_map_state(map_, static_cast<const EventBinding<Owner> *>(table));
            ASSERT_NE(loaded, nullptr) << where << " loaded " << name << " with a table not in "
                                       << "the map";
            EXPECT_EQ(name, loaded->name)
                << where << " loaded " << loaded->table_name << " under another name";
            bool listed = false;
            for (const EventBinding<Owner> *target : row.targets)
                listed = listed || target == loaded->table;
            // One failure per missing arrow, with the first run that took it.
            if (!listed && taken_.count({key(state, index), table}) == 0)
                ADD_FAILURE() << where << ": " << row.handler_name << " loaded "
                              << loaded->table_name << ", which its row does not list";
            taken_.insert({key(state, index), table});
        }
    }

    const MachineMap<Owner> &map_;
    Owner *object_;
    bool recording_ = false;
    std::vector<std::pair<std::string, const void *>> loads_;
    std::set<std::pair<std::string, const void *>> taken_;  // (state/binding, table loaded)
    int runs_ = 0;
};
