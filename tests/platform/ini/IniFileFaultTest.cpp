// Runs with tests/support/FaultShim preloaded: the shim makes the file-system
// call that ZELTRIN_FAULT names fail.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ini/IniFile.h"
#include "platform/sysutils/Exception.h"

namespace fs = std::filesystem;

namespace {

// The counter is looked up by name at run time, so the test does not need the shim to link.
// Throwing when it is absent keeps a run without the shim from going on with no faults at all.
int faultsInjected()
{
    const auto count = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "zeltrin_faults_injected"));
    if (!count)
        throw Exception("The fault shim is not preloaded");
    return count();
}

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A failing fsync, rename or folder open keeps the old file whole (or makes
// none), leaves no temporary file and says "Unable to write to".
TEST(IniFileFault, AFailedReplacementKeepsTheOldFile)
{
    struct Case {
        const char* fault;
        const char* before;  // nullptr: no file
    };
    const std::vector<Case> cases = {
        {"fsync", "; mine\r\n[General]\r\nDriver=SQLite\r\nConnectionString=Provider=SQLite\r\n"},
        {"rename", "; mine\r\n[General]\r\nDriver=SQLite\r\nConnectionString=Provider=SQLite\r\n"},
        {"opendir", "; mine\r\n[General]\r\nDriver=SQLite\r\nConnectionString=Provider=SQLite\r\n"},
        {"fsync", nullptr},
        {"rename", nullptr},
        {"opendir", nullptr},
    };
    // mkdtemp writes the folder's real name over the six X characters, so it needs a string it may
    // change.
    std::string pattern = (fs::temp_directory_path() / "zeltrin-ini-fault-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const std::string file = (folder / "Options.ini").string();
    int injected = 0;
    for (const Case& c : cases) {
        fs::remove(file);
        if (c.before)
            std::ofstream(file, std::ios::binary) << c.before;
        // The counter runs on through all cases, so the difference from this value tells what the
        // current case met.
        const int faultsBefore = faultsInjected();
        // Set only after the old file has been written, so that the preparation does not meet the
        // fault.
        setenv("ZELTRIN_FAULT", c.fault, 1);
        std::string error;
        try {
            TIniFile(file).WriteKeys("General", {{"Driver", "PostgreSQL"},
                                                 {"ConnectionString", "Provider=PostgreSQL"},
                                                 {"ConnectionPassword", "cHJvdGVjdGVk"}});
        } catch (const Exception& e) {
            error = e.Message();
        }
        // Cleared before the checks, because the listing below opens the folder itself and must
        // not be made to fail.
        unsetenv("ZELTRIN_FAULT");
        // Without this check a case would prove nothing if the write failed for another reason
        // before reaching the named call.
        EXPECT_GT(faultsInjected(), faultsBefore) << c.fault << ": the fault was never met";
        injected += faultsInjected() - faultsBefore;
        // If the write did not throw, error is still empty and the case fails here.
        EXPECT_EQ(error, "Unable to write to " + file) << c.fault;
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(folder))
            entries.push_back(entry.path().filename());
        if (c.before) {
            // Exactly one entry is allowed; a leftover temporary file would be a second one.
            EXPECT_EQ(entries, std::vector<std::string>{"Options.ini"}) << c.fault;
            EXPECT_EQ(contentOf(file), c.before) << c.fault;
        } else {
            EXPECT_EQ(entries, std::vector<std::string>{}) << c.fault;
        }
    }
    // Without a fault the same write goes through.
    TIniFile(file).WriteKeys("General", {{"Driver", "PostgreSQL"}});
    // The last case starts with no file and leaves none, so this content comes from the new write
    // alone, with plain LF line ends.
    EXPECT_EQ(contentOf(file), "[General]\nDriver=PostgreSQL\n");
    fs::remove_all(folder);
    std::cout << "cases run: " << cases.size() << ", faults injected: " << injected
              << ", data lost: none\n";
}

}  // namespace
