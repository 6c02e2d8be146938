// Speed of the list in the way the system uses it: a queue appended at the end and drained
// from the front (AT commands), and a scan by pointer (group members).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/datalist.h"

namespace {

datalist *new_list() {
    datalist *list = create_datalist();
    datalist_init(list);
    return list;
}

// Steady state: nodes come from `spare`, nothing is allocated.
void BM_datalist_queue_steady(benchmark::State &state) {
    datalist *list = new_list();
    const int depth = static_cast<int>(state.range(0));
    std::vector<int> items(static_cast<size_t>(depth));
    for (int &item : items) datalist_append(list, &item);
    size_t next = 0;
    for (auto _ : state) {
        datalist_append(list, &items[next]);
        datalist_remove(list, 0);
        next = (next + 1) % items.size();
    }
    type_free(&datalist_typeinfo, list);
}
BENCHMARK(BM_datalist_queue_steady)->Arg(1)->Arg(8)->Arg(64);

// Growing a fresh list to `n` nodes, arena blocks included.
void BM_datalist_grow(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    int item = 0;
    for (auto _ : state) {
        datalist *list = new_list();
        for (int i = 0; i < n; ++i) datalist_append(list, &item);
        benchmark::DoNotOptimize(list->last);
        type_free(&datalist_typeinfo, list);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_datalist_grow)->Arg(16)->Arg(1024);

// Removing the last member found by pointer (a full scan), then putting it back at the end.
void BM_datalist_remove_data_and_append(benchmark::State &state) {
    datalist *list = new_list();
    std::vector<int> items(static_cast<size_t>(state.range(0)));
    for (int &item : items) datalist_append(list, &item);
    for (auto _ : state) {
        void *member = datalist_itdata(datalist_last(list));
        datalist_remove_data(list, member);
        datalist_append(list, member);
    }
    type_free(&datalist_typeinfo, list);
}
BENCHMARK(BM_datalist_remove_data_and_append)->Arg(8)->Arg(64);

}  // namespace
