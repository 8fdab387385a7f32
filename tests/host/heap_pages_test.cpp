// The heap's huge-page advice, read back from the kernel's own account of the mappings.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/real/heap_pages.h"

namespace {

// The flags the kernel shows for the mapping that holds address, "" when none does.
std::string flags_of_mapping_at(const void* address) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = from <= a && a < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return "";
}

bool advised(const void* address) { return flags_of_mapping_at(address).find(" hg") != std::string::npos; }

class HeapPages : public ::testing::Test {
protected:
    void SetUp() override {
        // A probe of its own: where the kernel takes no such advice, or does not show
        // it, there is nothing to test.
        void* probe = ::mmap(nullptr, 2 * host::HUGE_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                             -1, 0);
        ASSERT_NE(probe, MAP_FAILED);
        const bool shown = ::madvise(probe, host::HUGE_PAGE_SIZE, MADV_HUGEPAGE) == 0 && advised(probe);
        ::munmap(probe, 2 * host::HUGE_PAGE_SIZE);
        if (!shown) GTEST_SKIP() << "this kernel takes no huge-page advice, or does not show it in /proc/self/smaps";
        region_ = ::mmap(nullptr, SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(region_, MAP_FAILED);
    }
    void TearDown() override {
        if (region_ != MAP_FAILED) ::munmap(region_, SIZE);
    }
    char* at(size_t offset) const { return static_cast<char*>(region_) + offset; }
    static constexpr size_t SIZE = 8 * host::HUGE_PAGE_SIZE;
    void* region_ = MAP_FAILED;
};

TEST_F(HeapPages, OnlyTheWholeHugePagesOfARangeAreAdvised) {
    // From the middle of one 2 MiB page to the middle of the third after it: the two
    // whole pages between are advised, the part pages at either end are not.
    const uintptr_t first_whole = (reinterpret_cast<uintptr_t>(at(host::HUGE_PAGE_SIZE)) + host::HUGE_PAGE_SIZE - 1) &
                                  ~uintptr_t(host::HUGE_PAGE_SIZE - 1);
    char* whole = reinterpret_cast<char*>(first_whole);
    ASSERT_TRUE(host::advise_huge_pages(whole - 4096, whole + 2 * host::HUGE_PAGE_SIZE + 4096));
    EXPECT_FALSE(advised(whole - 4096));
    EXPECT_TRUE(advised(whole));
    EXPECT_TRUE(advised(whole + 2 * host::HUGE_PAGE_SIZE - 1));
    EXPECT_FALSE(advised(whole + 2 * host::HUGE_PAGE_SIZE));
}

TEST_F(HeapPages, ARangeWithoutAWholeHugePageIsLeftAlone) {
    EXPECT_FALSE(host::advise_huge_pages(at(4096), at(host::HUGE_PAGE_SIZE + 4096) - 8192));
    EXPECT_FALSE(advised(at(4096)));
    EXPECT_FALSE(host::advise_huge_pages(at(SIZE / 2), at(SIZE / 2)));
}

TEST_F(HeapPages, ABlockOfSeveralHugePagesIsAdvisedOnceItComesFromTheHeap) {
    const size_t size = 6 * host::HUGE_PAGE_SIZE;
    std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(std::malloc(size)), &std::free);
    ASSERT_NE(block, nullptr);
    char* middle = block.get() + size / 2;
    ASSERT_FALSE(advised(middle));
    host::advise_heap_after(block.get(), size);
    EXPECT_TRUE(advised(middle));
}

}  // namespace
