#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/protect/DataProtection.h"
#include "platform/protect/UserKey.h"
#include "platform/sysutils/Exception.h"

namespace fs = std::filesystem;

namespace {

// Every test gets a configuration folder of its own.
class DataProtectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            saved = old;
        std::string pattern = (fs::temp_directory_path() / "zeltrin-protect-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        useConfigHome(root / "config");
    }
    void TearDown() override
    {
        if (saved)
            setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root);
    }

    void useConfigHome(const fs::path& folder)
    {
        configHome = folder;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    fs::path keyFolder() const { return configHome / "zeltrin"; }
    fs::path keyFile() const { return keyFolder() / "user.key"; }

    static mode_t modeOf(const fs::path& path)
    {
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }

    std::optional<std::string> saved;
    fs::path root;
    fs::path configHome;
};

TEST_F(DataProtectionTest, RoundTrips)
{
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    const std::vector<std::string> texts = {
        "",
        "secret",
        "with;semicolon and \"quotes\"",
        "\xc4\x8d"
        "esky",
        allBytes,
        std::string(100000, 'p'),
    };
    for (const auto& text : texts) {
        const std::string blob = ProtectData(text);
        EXPECT_EQ(blob.find(text.empty() ? std::string("\x01\x02\x03") : text), std::string::npos);
        EXPECT_EQ(UnprotectData(blob), text) << text.size();
    }
}

TEST_F(DataProtectionTest, EveryBlobHasItsOwnNonce)
{
    EXPECT_NE(ProtectData("secret"), ProtectData("secret"));
}

// A bound blob opens with its own context only, and neither kind of blob
// passes for the other: that is how the settings tell them apart.
TEST_F(DataProtectionTest, ABoundBlobOpensOnlyWithItsContext)
{
    const std::string context = "Provider=PostgreSQL;Data Source=db;Port=5432";
    const std::string bound = ProtectBoundData("secret", context);
    EXPECT_EQ(UnprotectBoundData(bound, context), "secret");
    for (const std::string& other : std::vector<std::string>{
             "", context + " ", "Provider=PostgreSQL;Data Source=db;Port=5433"})
        EXPECT_EQ(UnprotectBoundData(bound, other), std::nullopt) << other;
    EXPECT_EQ(UnprotectData(bound), std::nullopt);
    EXPECT_EQ(UnprotectBoundData(ProtectData("secret"), context), std::nullopt);
    EXPECT_EQ(UnprotectBoundData(ProtectBoundData("", ""), ""), "");
    EXPECT_NE(ProtectBoundData("secret", context), bound);
    useConfigHome(root / "other-user");
    ProtectData("their own");
    EXPECT_EQ(UnprotectBoundData(bound, context), std::nullopt);
}

TEST_F(DataProtectionTest, KeyIsCreatedPrivateWhateverTheUmask)
{
    const mode_t old = umask(0);
    const std::string blob = ProtectData("secret");
    umask(old);
    EXPECT_EQ(TUserKey::filePath(), keyFile().string());
    EXPECT_EQ(modeOf(keyFolder()), 0700u);
    EXPECT_EQ(modeOf(configHome), 0700u);
    EXPECT_EQ(modeOf(keyFile()), 0600u);
    EXPECT_EQ(fs::file_size(keyFile()), TUserKey::Size);
    EXPECT_EQ(std::distance(fs::directory_iterator(keyFolder()), {}), 1)
        << "a temporary file remains";
}

TEST_F(DataProtectionTest, RelativeConfigHomeFallsBackToHome)
{
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    const std::string path = TUserKey::filePath();
    setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(path, (root / "home" / ".config" / "zeltrin" / "user.key").string());
}

TEST_F(DataProtectionTest, AnotherUsersKeyCannotUnprotect)
{
    const std::string blob = ProtectData("secret");
    useConfigHome(root / "other-user");
    ProtectData("their own");
    EXPECT_EQ(UnprotectData(blob), std::nullopt);
}

TEST_F(DataProtectionTest, WithoutAKeyNothingIsUnprotectedAndNoKeyIsMade)
{
    const std::string blob = ProtectData("secret");
    useConfigHome(root / "fresh");
    EXPECT_EQ(UnprotectData(blob), std::nullopt);
    EXPECT_FALSE(fs::exists(configHome));
}

TEST_F(DataProtectionTest, ChangedOrCutBlobFails)
{
    const std::string blob = ProtectData("secret");
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < blob.size(); ++i) {
        std::string b = blob;
        b[i] = static_cast<char>(b[i] ^ 0x01);
        changed.push_back(b);
    }
    changed.push_back(blob.substr(0, blob.size() - 1));
    changed.push_back(blob + '\0');
    changed.push_back(blob.substr(0, 24 + 16));
    changed.push_back(blob.substr(0, 10));
    changed.push_back("");
    for (const auto& b : changed)
        EXPECT_EQ(UnprotectData(b), std::nullopt) << b.size();
}

TEST_F(DataProtectionTest, UnsafeKeyFilesAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
    };
    const auto withMode = [](mode_t mode) {
        return [mode](const fs::path& key) { ASSERT_EQ(chmod(key.c_str(), mode), 0); };
    };
    const auto withSize = [](std::size_t size) {
        return [size](const fs::path& key) { fs::resize_file(key, size); };
    };
    const std::vector<Case> cases = {
        {"readable by others", withMode(0604)},
        {"readable by the group", withMode(0640)},
        {"writable by the group", withMode(0620)},
        {"too short", withSize(31)},
        {"too long", withSize(33)},
        {"empty", withSize(0)},
        {"a folder",
         [](const fs::path& key) {
             fs::remove(key);
             fs::create_directory(key);
         }},
        {"a FIFO",
         [](const fs::path& key) {
             fs::remove(key);
             ASSERT_EQ(mkfifo(key.c_str(), 0600), 0);
         }},
        {"a symbolic link to a good key",
         [](const fs::path& key) {
             fs::rename(key, key.parent_path() / "elsewhere");
             fs::create_symlink(key.parent_path() / "elsewhere", key);
         }},
    };
    for (const auto& c : cases) {
        fs::remove_all(keyFolder());
        const std::string blob = ProtectData("secret");
        c.plant(keyFile());
        EXPECT_THROW(ProtectData("secret"), Exception) << c.what;
        try {
            UnprotectData(blob);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(keyFile().string()), std::string::npos)
                << e.what();
        }
    }
}

TEST_F(DataProtectionTest, KeyOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    ProtectData("secret");
    ASSERT_EQ(chown(keyFile().c_str(), 65534, 65534), 0);
    EXPECT_THROW(ProtectData("secret"), Exception);
}

TEST_F(DataProtectionTest, UnsafeFoldersAreRefused)
{
    ProtectData("secret");
    ASSERT_EQ(chmod(keyFolder().c_str(), 0777), 0);
    EXPECT_THROW(ProtectData("secret"), Exception);
    fs::remove_all(keyFolder());
    std::ofstream(keyFolder()) << "not a folder";
    EXPECT_THROW(ProtectData("secret"), Exception);
}

// Processes starting together must agree on one key: every blob made by any of
// them unprotects afterwards.
TEST_F(DataProtectionTest, ConcurrentFirstUseMakesOneKey)
{
    constexpr int count = 8;
    std::vector<std::string> blobs(count);
    std::barrier start(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            blobs[i] = ProtectData("secret " + std::to_string(i));
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(UnprotectData(blobs[i]), "secret " + std::to_string(i));
    EXPECT_EQ(std::distance(fs::directory_iterator(keyFolder()), {}), 1);
}

}  // namespace
