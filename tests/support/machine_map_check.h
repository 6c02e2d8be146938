// Keeps a machine's map (core/machine_map.h) true to its code.
//
// expect_map_matches_tables: every row names the event and the handler of its binding, in the
// table's order, and no binding lacks a row; every target and every first state is a state of
// the map.
//
// explore_machine: runs every handler of every state on `object` under every given set-up and
// argument, with the engine's load observer recording the states loaded on `object`: each
// load must be one of the row's targets and the table the map gives for that name (a state
// missing from the map shows up here), and each target of each row must be loaded by at
// least one run (a stale arrow shows up here).
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/machine_map.h"

template <class Owner>
struct MapVariant {
    const char *name;
    void (*setup)(Owner *object);  // puts the object (and the store) in the variant's case
};

template <class Owner>
const StateMap<Owner> *map_state_named(const MachineMap<Owner> &map, const std::string &name) {
    for (size_t i = 0; i < map.state_count; ++i)
        if (name == map.states[i].name) return &map.states[i];
    return nullptr;
}

template <class Owner>
void expect_map_matches_tables(const MachineMap<Owner> &map) {
    std::set<std::string> names;
    for (size_t s = 0; s < map.state_count; ++s) {
        const StateMap<Owner> &state = map.states[s];
        EXPECT_TRUE(names.insert(state.name).second) << map.name << ": two states " << state.name;
        size_t i = 0;
        for (; state.table[i].event != nullptr; ++i) {
            const HandlerMap<Owner> &row = state.handlers[i];
            ASSERT_NE(row.event, nullptr)
                << state.name << ": no row for binding " << i << " " << state.table[i].event;
            EXPECT_STREQ(row.event, state.table[i].event) << state.name << " row " << i;
            EXPECT_EQ(row.handler, state.table[i].handler)
                << state.name << " " << row.event << ": the row names " << row.handler_name
                << ", not the bound handler";
            for (const char *target : row.targets) {
                if (target == nullptr) continue;
                EXPECT_NE(map_state_named(map, target), nullptr)
                    << state.name << " " << row.event << ": no state " << target;
            }
        }
        EXPECT_EQ(state.handlers[i].event, nullptr) << state.name << ": rows beyond the table";
    }
    ASSERT_NE(map.initial[0], nullptr) << map.name << ": no first state";
    for (const char *const *first = map.initial; *first != nullptr; ++first)
        EXPECT_NE(map_state_named(map, *first), nullptr) << map.name << ": no state " << *first;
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
                for (const char *target : state.handlers[i].targets) {
                    if (target == nullptr) continue;
                    EXPECT_TRUE(taken_.count({key(state, i), target}) != 0)
                        << state.name << " " << state.handlers[i].event << " "
                        << state.handlers[i].handler_name << " -> " << target
                        << ": the map has the arrow, no run took it";
                }
            }
        }
    }

    int runs() const { return runs_; }

  private:
    static std::string key(const StateMap<Owner> &state, size_t index) {
        return std::string(state.name) + "/" + std::to_string(index);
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
            const std::string where = std::string(state.name) + " " + binding.event + " (" +
                                      variant.name + ", argument " +
                                      (argument != nullptr ? argument : "null") + ")";
            const StateMap<Owner> *loaded = map_state_named(map_, name);
            ASSERT_NE(loaded, nullptr) << where << " loaded " << name << ", no state of the map";
            EXPECT_EQ(loaded->table, table) << where << " loaded " << name << " with another table";
            bool listed = false;
            for (const char *target : row.targets)
                listed = listed || (target != nullptr && std::string(target) == name);
            // One failure per missing arrow, with the first run that took it.
            if (!listed && taken_.count({key(state, index), name}) == 0)
                ADD_FAILURE() << where << ": " << row.handler_name << " loaded " << name
                              << ", which its row does not list";
            taken_.insert({key(state, index), name});
        }
    }

    const MachineMap<Owner> &map_;
    Owner *object_;
    bool recording_ = false;
    std::vector<std::pair<std::string, const void *>> loads_;
    std::set<std::pair<std::string, std::string>> taken_;
    int runs_ = 0;
};
