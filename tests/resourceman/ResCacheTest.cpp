/*
 * Tests a process-wide file cache with a byte budget: Get loads a whole file once, keeps it in
 * memory, and evicts the least recently used entries when a new one would not fit. GetUsed,
 * GetCount, IsCached and RecencyOrder, listed most recent first, expose the cache's state.
 * Missing, empty, oversized or short-read files give an empty Data and leave the cache as it was.
 * SetFileSource swaps disk access for callbacks, so tests can fake files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "resourceman/ResCache.h"
#include "support/Capability.h"

namespace RC = Utility::ResCache;

namespace {

// A binary megabyte, so that budget sums such as 4 + 4 + 4 MB are exact byte counts.
constexpr size_t kMB = 1024 * 1024;

class ResCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cache and its file source are global, so each test clears them first; otherwise the
        // last test's entries or fake source would carry over, and the later tests that read real
        // files rely on this reset.
        RC::Shutdown();
        RC::SetFileSource({});
        // The directory is per process, so concurrent runs do not share files; the trailing slash
        // lets names be joined by plain concatenation.
        dir = ::testing::TempDir() + "mirav_rescache_" + std::to_string(::getpid()) + "/";
        ::mkdir(dir.c_str(), 0755);
    }
    void TearDown() override {
        RC::Shutdown();
        RC::SetFileSource({});
        // Files go before rmdir, which fails on a non-empty directory; a name made twice is listed
        // twice, and its second remove simply fails.
        for (const auto& f : files) std::remove(f.c_str());
        ::rmdir(dir.c_str());
    }
    // A file of n bytes, each byte = fill.
    std::string Make(const std::string& name, size_t n, char fill) {
        const std::string path = dir + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::string block(n, fill);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        files.push_back(path);
        return path;
    }
    std::string dir;
    std::vector<std::string> files;
};

}  // namespace

TEST_F(ResCacheTest, ReturnsTheWholeFileAndItsSize) {
    const std::string path = dir + "sound.wav";
    {
        std::ofstream out(path, std::ios::binary);
        // The content holds NUL bytes and its length is given explicitly, so the check proves Get
        // returns raw bytes and does not stop at a NUL.
        out.write("RIFF\0\x01\x02", 7);
        files.push_back(path);
    }
    const RC::Data d = RC::Get(path);
    ASSERT_TRUE(d);
    ASSERT_EQ(d.size(), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data()), d.size()), std::string("RIFF\0\x01\x02", 7));
    EXPECT_EQ(RC::GetUsed(), 7u);
    EXPECT_TRUE(RC::IsCached(path));
}

TEST_F(ResCacheTest, LeastRecentlyUsedIsEvictedFirst) {
    const std::string a = Make("A", 4 * kMB, 'a');
    const std::string b = Make("B", 4 * kMB, 'b');
    const std::string c = Make("C", 4 * kMB, 'c');
    const std::string d = Make("D", 4 * kMB, 'd');

    ASSERT_TRUE(RC::Get(a));
    ASSERT_TRUE(RC::Get(b));
    // Trace: A and B use 8 MB; C would make 12 MB, over the budget, so A, the least recent, is
    // evicted.
    ASSERT_TRUE(RC::Get(c));  // 12 MB do not fit: A goes
    EXPECT_EQ(RC::RecencyOrder(), (std::vector<std::string>{c, b}));
    EXPECT_EQ(RC::GetUsed(), 8 * kMB);

    // A hit on a cached file moves it to the front.
    ASSERT_TRUE(RC::Get(b));  // B to the front
    EXPECT_EQ(RC::RecencyOrder(), (std::vector<std::string>{b, c}));
    // D needs room, and C is now last in the order, so C is evicted.
    const RC::Data dd = RC::Get(d);  // C is now the least recent
    ASSERT_TRUE(dd);
    EXPECT_EQ(dd.data()[0], 'd');
    EXPECT_EQ(RC::RecencyOrder(), (std::vector<std::string>{d, b}));
    EXPECT_LE(RC::GetUsed(), RC::kCapacity);
}

TEST_F(ResCacheTest, FileOverTheBudgetIsRefusedAndEvictsNothing) {
    const std::string small = Make("small", 1000, 's');
    const std::string big = Make("big", 11 * kMB, 'x');
    ASSERT_TRUE(RC::Get(small));
    // 11 MB cannot fit even into an empty cache, so it is refused before anything is evicted.
    EXPECT_FALSE(RC::Get(big));
    EXPECT_TRUE(RC::IsCached(small));
    EXPECT_FALSE(RC::IsCached(big));
    EXPECT_EQ(RC::GetUsed(), 1000u);

    // Exactly the budget fits (after evicting the rest).
    const std::string exact = Make("exact", RC::kCapacity, 'e');
    // The limit is inclusive: a file of exactly kCapacity bytes fits once small is evicted.
    EXPECT_TRUE(RC::Get(exact));
    EXPECT_EQ(RC::RecencyOrder(), (std::vector<std::string>{exact}));
}

TEST_F(ResCacheTest, CachedFileIsServedWithoutReadingAgain) {
    const std::string path = Make("tex", 16, '1');
    const RC::Data first = RC::Get(path);
    ASSERT_TRUE(first);
    // Same name and size but new bytes: the cache keeps the old buffer, as the equal pointer
    // shows, and does not compare against the disk.
    Make("tex", 16, '2');  // same size, new content on disk
    const RC::Data second = RC::Get(path);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.data(), first.data());
    EXPECT_EQ(second.data()[0], '1');
    EXPECT_EQ(RC::GetCount(), 1u);
}

TEST_F(ResCacheTest, MissingAndEmptyFilesGiveNothing) {
    // A zero-byte file counts as no file, not as an empty entry.
    const std::string empty = Make("empty", 0, ' ');
    EXPECT_FALSE(RC::Get(empty));
    EXPECT_FALSE(RC::IsCached(empty));
    EXPECT_FALSE(RC::Get(dir + "does-not-exist"));
    EXPECT_FALSE(RC::Get(""));
    EXPECT_FALSE(RC::Get(dir));  // a folder is not a file
    EXPECT_EQ(RC::GetCount(), 0u);
    EXPECT_EQ(RC::GetUsed(), 0u);
}

TEST_F(ResCacheTest, NamesAreExact) {
    const std::string path = Make("Music.ogg", 10, 'm');
    ASSERT_TRUE(RC::Get(path));
    EXPECT_FALSE(RC::Get(dir + "music.ogg"));
    EXPECT_EQ(RC::GetCount(), 1u);
}

TEST_F(ResCacheTest, FileThatCannotBeReadWholeIsAnError) {
    // A source whose files claim more bytes than they deliver (a file cut
    // short between measuring and reading).
    std::map<std::string, std::pair<int64_t, std::string>> fake = {
        {"short", {100, std::string(40, 's')}},
        {"ok", {3 * kMB, std::string(3 * kMB, 'k')}},
        {"ok2", {3 * kMB, std::string(3 * kMB, 'j')}},
        {"ok3", {3 * kMB, std::string(3 * kMB, 'i')}},
        {"big-short", {4 * kMB, std::string(10, 'b')}},
    };
    int reads = 0;
    RC::SetFileSource({[&](const std::string& n) -> int64_t {
                           auto it = fake.find(n);
                           return it == fake.end() ? -1 : it->second.first;
                       },
                       [&](const std::string& n, std::vector<uint8_t>& out) {
                           ++reads;
                           const std::string& content = fake.at(n).second;
                           // Trace: short claims 100 bytes but holds 40, so got is 40, not 100,
                           // and the read reports failure.
                           const size_t got = std::min(out.size(), content.size());
                           std::copy(content.begin(), content.begin() + got, out.begin());
                           return got == out.size();
                       }});
    EXPECT_FALSE(RC::Get("short"));
    EXPECT_FALSE(RC::IsCached("short"));
    EXPECT_EQ(RC::GetUsed(), 0u);

    ASSERT_TRUE(RC::Get("ok"));
    ASSERT_TRUE(RC::Get("ok2"));
    ASSERT_TRUE(RC::Get("ok3"));
    // Would need an eviction to fit, but fails to read: nothing is evicted.
    EXPECT_FALSE(RC::Get("big-short"));
    EXPECT_EQ(RC::RecencyOrder(), (std::vector<std::string>{"ok3", "ok2", "ok"}));
    EXPECT_EQ(RC::GetUsed(), 9 * kMB);

    const int before = reads;
    EXPECT_TRUE(RC::Get("ok"));
    // An unchanged read counter shows the hit never reached the source.
    EXPECT_EQ(reads, before);  // served from memory
}

TEST_F(ResCacheTest, ShortReadFromTheDiskIsRefused) {
    // sysfs files report a size of a whole page but deliver only their text.
    // The processors' list is there wherever sysfs is; the other one where
    // the kernel was built with profiling.
    std::string path;
    std::ifstream probe;
    for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/kernel/profiling"}) {
        probe = std::ifstream(candidate, std::ios::binary | std::ios::ate);
        // Opening at the end makes tellg the reported size; a size over 16 marks a padded file.
        if (probe && probe.tellg() > 16) {
            path = candidate;
            break;
        }
    }
    if (path.empty()) MIRAV_MISSING_CAPABILITY("no sysfs file with a padded size here (is /sys mounted?)");
    // The buffer is as large as the reported size, so a read that delivers only the text must
    // report failure.
    std::vector<uint8_t> buf(static_cast<size_t>(probe.tellg()));
    EXPECT_FALSE(RC::DiskFiles().read(path, buf));
    EXPECT_FALSE(RC::Get(path));
    EXPECT_FALSE(RC::IsCached(path));
}

TEST_F(ResCacheTest, EvictedBytesStayValidForTheirHolder) {
    const std::string a = Make("A", 6 * kMB, 'a');
    const std::string b = Make("B", 6 * kMB, 'b');
    const RC::Data held = RC::Get(a);
    // 6 + 6 MB exceeds the budget, so A is evicted, yet held still owns its bytes; the last byte
    // checks the whole buffer is still there.
    ASSERT_TRUE(RC::Get(b));
    EXPECT_FALSE(RC::IsCached(a));
    ASSERT_EQ(held.size(), 6 * kMB);
    EXPECT_EQ(held.data()[6 * kMB - 1], 'a');
}
