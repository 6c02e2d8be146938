/*
 * Creates the shared group state on first call, then returns that same object.
 */
#include "group/group_state.h"

GroupState &group_state() {
    static GroupState state;
    return state;
}
