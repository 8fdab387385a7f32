// The general heap (operator new: strings, containers) seen from the tests. The
// editor takes its memory from the host only; these switches show whether anything
// on its paths still uses the general heap, and make such an allocation fail as a
// full heap would.
#pragma once

namespace host {

struct GeneralHeapSwitches {
    // While watching, each allocation is counted; the next fail (after skip more
    // succeed) fail: a throwing new throws std::bad_alloc, a nothrow one gives null.
    bool watching = false;
    long counted = 0;
    int skip = 0;
    int fail = 0;
    // Above 0 while the fake host keeps its own records (logs of calls): not counted.
    int bookkeeping = 0;
};
GeneralHeapSwitches& general_heap();

// The fake host's own records are made inside one of these.
class FakeBookkeeping {
public:
    FakeBookkeeping() { ++general_heap().bookkeeping; }
    ~FakeBookkeeping() { --general_heap().bookkeeping; }
    FakeBookkeeping(const FakeBookkeeping&) = delete;
    FakeBookkeeping& operator=(const FakeBookkeeping&) = delete;
};

}  // namespace host
