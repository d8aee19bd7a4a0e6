/*
 * Runs TIniFile against real files: reading values, changing single keys, and failing without harm
 * to what was there. The fixture gives a test its own temporary folder and a path in it where no
 * file exists yet. Tests write raw bytes with put, go through TIniFile and then compare the bytes
 * with content or the names with folderEntries. Comparing bytes instead of parsed values is what
 * shows that comments, garbage and line ends survive. Rounds of a table share the folder, so those
 * that depend on a clean start remove the file or the whole folder first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini/IniFile.h"
#include "platform/sysutils/Exception.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zeltrin-ini-XXXXXX").string();
        // mkdtemp fills in the X characters in place. If it fails, the assertion leaves SetUp and
        // gtest skips the test body.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        file = (folder / "Options.ini").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    // Binary mode keeps CR, LF and NUL as given. The stream is a temporary, so the file is closed
    // by the end of the statement and can be read right after; earlier content is replaced.
    void put(const std::string& content) const { std::ofstream(file, std::ios::binary) << content; }
    // A missing file gives an empty string here, so tests that care about the difference ask
    // fs::exists.
    std::string content() const
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Names starting with a dot are listed too, so a leftover temporary file is noticed whatever
    // it is called.
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path folder;
    std::string file;
};

TEST_F(IniFileTest, ReadsTheWayTheProfileFunctionsDo)
{
    struct Case {
        const char* what;
        // A std::string, since some contents hold NUL bytes; those literals carry the s suffix,
        // without which they would end at the first NUL.
        std::string file;
        const char* section;
        const char* key;
        std::string expected;
    };
    // A line is split at its first equals sign, and a semicolon inside a value starts no comment:
    // k=a=b;c gives a=b;c. One matching outer pair of quotes goes, so ""x"" leaves "x". "[broken"
    // has no closing bracket and opens no section, so the k=1 after it still belongs to G. A NUL
    // ends its line for reading, which makes "\0[G]" an empty line and leaves the key below it
    // outside any section.
    const std::vector<Case> cases = {
        {"plain", "[General]\nDriver=SQLite\n", "General", "Driver", "SQLite"},
        {"names in another case", "[GENERAL]\ndriver=SQLite\n", "general", "DRIVER", "SQLite"},
        {"blanks around names and value", "  [ General ]  \n \tDriver  =  SQLite \t\n", " General",
         "Driver ", "SQLite"},
        {"double quotes removed", "[G]\nk=\"  a b  \"\n", "G", "k", "  a b  "},
        {"single quotes removed", "[G]\nk='x'\n", "G", "k", "x"},
        {"only one pair removed", "[G]\nk=\"\"x\"\"\n", "G", "k", "\"x\""},
        {"quotes that do not match stay", "[G]\nk=\"x'\n", "G", "k", "\"x'"},
        {"a lone quote stays", "[G]\nk=\"\n", "G", "k", "\""},
        {"value holding =", "[G]\nk=a=b;c\n", "G", "k", "a=b;c"},
        {"empty value is not the default", "[G]\nk=\n", "G", "k", ""},
        {"first key of a name", "[G]\nk=1\nK=2\n", "G", "k", "1"},
        {"first section of a name", "[G]\nk=1\n[g]\nk=2\n", "G", "k", "1"},
        {"key in another section", "[A]\nk=1\n[G]\nj=2\n", "G", "k", "default"},
        {"key before any section", "k=1\n[G]\n", "G", "k", "default"},
        {"no section line at all", "k=1\n", "G", "k", "default"},
        {"missing section", "[A]\nk=1\n", "G", "k", "default"},
        {"empty file", "", "G", "k", "default"},
        {"garbage lines between", "[G]\n garbage\n=x\n[broken\nk=1\n", "G", "k", "1"},
        {"Windows line ends", "[G]\r\nk=1\r\n", "G", "k", "1"},
        {"no final line end", "[G]\nk=1", "G", "k", "1"},
        {"NUL ends the value", "[G]\nk=x\0y\n"s, "G", "k", "x"},
        {"NUL bytes on other lines", "\0\0\0\n[G]\n\0\0\nk=1\n"s, "G", "k", "1"},
        {"a NUL line is no section", "\0[G]\nk=1\n"s, "G", "k", "default"},
        {"bare CR line ends", "[A]\rk=0\r[G]\rk=1\r", "G", "k", "1"},
        {"mixed line ends", "[A]\r\nk=0\n[G]\rj=2\r\nk=1", "G", "k", "1"},
        {"CR before LF is one line end", "[G]\r\r\nk=1\r\n", "G", "k", "1"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF[General]\nk=1\n", "General", "k", "1"},
        {"byte-order mark only at the start", "[A]\n\xEF\xBB\xBF[G]\nk=1\n", "G", "k", "default"},
    };
    for (const auto& c : cases) {
        put(c.file);
        // The result "default" means the key was not found, which keeps it apart from a key that
        // is there with an empty value.
        EXPECT_EQ(TIniFile(file).ReadString(c.section, c.key, "default"), c.expected) << c.what;
    }
}

TEST_F(IniFileTest, MissingFileGivesTheDefault)
{
    EXPECT_EQ(TIniFile(file).ReadString("General", "Driver", "none"), "none");
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(IniFileTest, ValuesAreReadUpTo2047Characters)
{
    struct Case {
        const char* what;
        std::string character;
        std::size_t count;
        std::size_t expectedCount;
    };
    // The limit counts characters, not bytes: 2047 two-byte characters are 4094 bytes. A cut after
    // 2047 bytes would fall inside a character in both multi-byte cases.
    const std::vector<Case> cases = {
        {"exactly the limit", "x", 2047, 2047},
        {"one over", "x", 2048, 2047},
        {"far over", "x", 100000, 2047},
        {"two-byte characters are not split", "\xc4\x8d", 3000, 2047},
        {"three-byte characters are not split", "\xe2\x82\xac", 2048, 2047},
    };
    for (const auto& c : cases) {
        std::string value;
        for (std::size_t i = 0; i < c.count; ++i)
            value += c.character;
        put("[G]\nk=" + value + "\n");
        std::string expected;
        for (std::size_t i = 0; i < c.expectedCount; ++i)
            expected += c.character;
        EXPECT_EQ(TIniFile(file).ReadString("G", "k", ""), expected) << c.what;
    }
}

TEST_F(IniFileTest, HugeFileIsReadAndWritten)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "line " + std::to_string(i) + " of no meaning\n";
    // The wanted key stands behind 100000 meaningless lines and a value of five million
    // characters, and the file has no final line end.
    text += "[G]\nlong=" + std::string(5'000'000, 'y') + "\nk=found";
    put(text);
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("G", "k", ""), "found");
    EXPECT_EQ(ini.ReadString("G", "long", ""), std::string(2047, 'y'));
    ini.WriteString("G", "k", "changed");
    // The text ends in "found", so dropping five characters leaves "k=" for the new value. The
    // long value must still be there in full: the limit of 2047 applies to what ReadString
    // returns, not to what a write keeps.
    EXPECT_EQ(content(), text.substr(0, text.size() - 5) + "changed\n");
}

TEST_F(IniFileTest, WriteChangesOneKeyAndKeepsEveryOtherLine)
{
    struct Case {
        const char* what;
        std::string before;  // "-" for no file
        std::function<void(TIniFile&)> change;
        std::string after;  // "-" for no file
    };
    // The returned function copies the three pointers, not the text. That holds because they point
    // to string literals, which live as long as the program.
    const auto write = [](const char* s, const char* k, const char* v) {
        return [=](TIniFile& ini) { ini.WriteString(s, k, v); };
    };
    const auto erase = [](const char* s, const char* k) {
        return [=](TIniFile& ini) { ini.DeleteKey(s, k); };
    };
    // A changed line is written anew with the caller's spelling and without blanks, so "  DRIVER =
    // a" becomes "Driver=b", while the section line stays [general]. A new key goes after the last
    // line of its section that is not blank: z=3 lands below "# note" and above the empty line
    // before [B]. A line that had no end gets one when the file is rewritten. Deleting x also
    // removes X=3 in the same section, but not the x of [B].
    const std::vector<Case> cases = {
        {"creates the file", "-", write("General", "Driver", "SQLite"),
         "[General]\nDriver=SQLite\n"},
        {"replaces the value only",
         "; settings\n[General]\nDriver=PostgreSQL\nConnectionString=Provider=PostgreSQL\n",
         write("General", "Driver", "SQLite"),
         "; settings\n[General]\nDriver=SQLite\nConnectionString=Provider=PostgreSQL\n"},
        {"finds the key in another case", "[general]\n  DRIVER = a\n",
         write("General", "Driver", "b"), "[general]\nDriver=b\n"},
        {"adds a key after the last line of its section", "[A]\nx=1\n# note\n\n[B]\ny=2\n",
         write("A", "z", "3"), "[A]\nx=1\n# note\nz=3\n\n[B]\ny=2\n"},
        {"appends a missing section", "; c\n[A]\nx=1\n", write("B", "y", "2"),
         "; c\n[A]\nx=1\n[B]\ny=2\n"},
        {"keeps garbage verbatim and ends the last line", "junk\n[A]\n\0bin\xff\nx=1"s,
         write("A", "x", "2"), "junk\n[A]\n\0bin\xff\nx=2\n"s},
        {"keeps Windows line ends", "[A]\r\nx=1\r\n", write("A", "y", "2"),
         "[A]\r\nx=1\r\ny=2\r\n"},
        {"keeps bare CR line ends", "[A]\rx=1\r[B]\ry=2\r", write("A", "z", "3"),
         "[A]\rx=1\rz=3\r[B]\ry=2\r"},
        {"keeps each line's own ending", "[A]\r\nx=1\ry=2\nz=3\r\n", write("A", "y", "9"),
         "[A]\r\nx=1\ry=9\nz=3\r\n"},
        {"ends a last line as the first one ends", "[A]\rx=1", write("A", "y", "2"),
         "[A]\rx=1\ry=2\r"},
        {"keeps the byte-order mark and finds the section behind it",
         "\xEF\xBB\xBF[General]\r\nDriver=a\r\n", write("General", "ConnectionString", "b"),
         "\xEF\xBB\xBF[General]\r\nDriver=a\r\nConnectionString=b\r\n"},
        {"writes and removes several keys at once",
         "[G]\nDriver=a\nConnectionPassword=p\n[H]\nx=1\n",
         [](TIniFile& ini) {
             // A key without a value is removed. ConnectionString is new and therefore goes to the
             // end of the section, where ConnectionPassword stood.
             ini.WriteKeys("G", {{"Driver", "b"},
                                 {"ConnectionString", "c"},
                                 {"ConnectionPassword", std::nullopt}});
         },
         "[G]\nDriver=b\nConnectionString=c\n[H]\nx=1\n"},
        {"several keys into a new file", "-",
         [](TIniFile& ini) {
             // Removing a key that is not there adds nothing, and the others are written in the
             // order given.
             ini.WriteKeys("G", {{"a", "1"}, {"b", std::nullopt}, {"c", "3"}});
         },
         "[G]\na=1\nc=3\n"},
        {"only removals of missing keys create no file", "-",
         [](TIniFile& ini) {
             // With nothing to store there is no reason to write, so the file must not come into
             // being.
             ini.WriteKeys("G", {{"a", std::nullopt}, {"b", std::nullopt}});
         },
         "-"},
        {"adds a section to a file without one", "just text", write("A", "x", "1"),
         "just text\n[A]\nx=1\n"},
        {"quotes a value reading would change", "[A]\n", write("A", "x", " padded "),
         "[A]\nx=\" padded \"\n"},
        {"deletes every line of the key in its section", "[A]\nx=1\ny=2\nX=3\n[B]\nx=4\n",
         erase("A", "x"), "[A]\ny=2\n[B]\nx=4\n"},
        {"deleting a missing key leaves the file alone", "[A]\ny=2", erase("A", "x"), "[A]\ny=2"},
        {"deleting creates no file", "-", erase("A", "x"), "-"},
    };
    for (const auto& c : cases) {
        // Without this the result of the previous case would be the starting point of one that
        // wants no file.
        fs::remove(file);
        if (c.before != "-")
            put(c.before);
        TIniFile ini(file);
        c.change(ini);
        if (c.after == "-")
            EXPECT_FALSE(fs::exists(file)) << c.what;
        else
            EXPECT_EQ(content(), c.after) << c.what;
        // One entry when the file exists and none otherwise; a leftover temporary file would add
        // to either count.
        EXPECT_EQ(folderEntries().size(), fs::exists(file) ? 1u : 0u)
            << c.what << ": a temporary file remains";
    }
}

TEST_F(IniFileTest, WrittenValuesReadBackUnchanged)
{
    // Reading trims blanks and takes off one pair of quotes, so writing has to protect values such
    // as " leading" or "'single'" with a pair of its own. The last literal is in two pieces
    // because a hex escape takes all the hex digits that follow: joined, the e would become part
    // of \x8d.
    const std::vector<std::string> values = {
        "",
        "plain",
        " leading",
        "trailing\t",
        "\"quoted\"",
        "'single'",
        "\"",
        "\"open",
        "a;b=c",
        "Provider=SQLite;Data Source=\"C:\\a;b\";Mode='x'",
        "\xc4\x8d"
        "e\xc5\xa1tina",
    };
    TIniFile ini(file);
    // The same object and key serve for all values, so from the second round on a write replaces
    // the value of the round before.
    for (const auto& value : values) {
        ini.WriteString("General", "Value", value);
        EXPECT_EQ(ini.ReadString("General", "Value", "default"), value) << value;
    }
}

TEST_F(IniFileTest, FailedWriteSaysUnableToWriteAndLeavesNothingBehind)
{
    // The first path lies in a folder that does not exist, the second is itself a folder, so
    // neither can be written as a file.
    const std::vector<std::string> files = {
        (folder / "missing-folder" / "Options.ini").string(),
        (folder / "a-folder").string(),
    };
    fs::create_directory(folder / "a-folder");
    for (const auto& name : files) {
        TIniFile ini(name);
        try {
            ini.WriteString("General", "Driver", "SQLite");
            // Reached only when the write returns normally; without it a missing exception would
            // go unnoticed.
            ADD_FAILURE() << name << ": no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + name);
        }
    }
    // The folder standing at the target path must be neither replaced nor used for a temporary
    // file.
    EXPECT_TRUE(fs::is_directory(folder / "a-folder"));
    EXPECT_TRUE(fs::is_empty(folder / "a-folder"));
    // This also shows that missing-folder was not created on the way.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"a-folder"});
}

TEST_F(IniFileTest, WhatTheFormatCannotCarryIsRefusedWithoutTouchingTheFile)
{
    struct Case {
        const char* section;
        const char* key;
        std::string value;
    };
    // Each of these would read back as something else. "secret\ninjected=1" would add a second
    // key, a NUL would cut the value short, and Pass=word=x would be found under the key Pass. A
    // key of blanks is trimmed to nothing, "[x]" looks like a section line, and a bracket or line
    // break inside a section name would break its own line.
    const std::vector<Case> cases = {
        {"General", "Password", "secret\ninjected=1"},
        {"General", "Password", "secret\rx"},
        {"General", "Password", "sec\0ret"s},
        {"General", "Pass=word", "x"},
        {"General", "  ", "x"},
        {"General", "[x]", "x"},
        {"Gen]eral", "k", "x"},
        {"Gen\neral", "k", "x"},
    };
    // Written once for all cases, so the comparison after the loop covers every refusal together.
    put("[General]\nk=old\n");
    for (const auto& c : cases) {
        try {
            TIniFile(file).WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << c.key << ": no exception";
        } catch (const Exception& e) {
            // The message may end up in a log or on the screen, so it must not quote the refused
            // value.
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(content(), "[General]\nk=old\n");
}

TEST_F(IniFileTest, NewFileIsPrivateAndAnExistingOneKeepsItsMode)
{
    TIniFile ini(file);
    ini.WriteString("G", "k", "1");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask 07777 drops the file type and keeps the permission bits together with setuid,
    // setgid and sticky. A new file may be read and written by its owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // 0644 differs from the mode of a new file, so the check after the second write fails if the
    // write falls back to 0600.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    ini.WriteString("G", "k", "2");
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(IniFileTest, OnlyAWritableRegularFileOfBoundedSizeIsReadAndWritten)
{
    struct Case {
        const char* what;
        // Run inside the loop, after the folder has been emptied, not while the table is being
        // built.
        std::function<void()> make;
        const char* readError;  // nullptr: the old value reads back
    };
    const std::string old = "[G]\nk=old\n";
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so a file
    // type noticed too late would hang the run instead of failing it. The oversized file is the 10
    // bytes of old plus MaxFileSize - 10 + 1 semicolons, one byte more than allowed.
    const std::vector<Case> cases = {
        {"read-only file",
         [&] {
             put(old);
             fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
         },
         nullptr},
        {"read-only file behind a symlink",
         [&] {
             std::ofstream(folder / "real.ini", std::ios::binary) << old;
             fs::permissions(folder / "real.ini", fs::perms::owner_read);
             fs::create_symlink("real.ini", file);
         },
         nullptr},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "it is not a regular file"},
        {"symlink to a device", [&] { fs::create_symlink("/dev/zero", file); },
         "it is not a regular file"},
        {"directory", [&] { fs::create_directory(file); }, "it is not a regular file"},
        {"larger than the limit",
         [&] { put(old + std::string(TIniFile::MaxFileSize - old.size() + 1, ';')); },
         "it is larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        // A case may leave a FIFO, a link or a directory at the path, so the whole folder is made
        // anew, not just the file.
        fs::remove_all(folder);
        fs::create_directory(folder);
        c.make();
        const auto before = folderEntries();
        // Taken from the link itself and not from its target, so a link replaced by a regular file
        // shows as a change of type.
        const auto status = fs::symlink_status(file);
        TIniFile ini(file);
        if (c.readError) {
            try {
                ini.ReadString("G", "k", "default");
                ADD_FAILURE() << c.what << ": read without an error";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Unable to read " + file + ": " + c.readError) << c.what;
            }
        } else {
            EXPECT_EQ(ini.ReadString("G", "k", "default"), "old") << c.what;
            // Deleting a key that is not there changes nothing, so it must succeed even where a
            // write would be refused.
            EXPECT_NO_THROW(ini.DeleteKey("G", "missing")) << c.what << ": nothing to change";
        }
        try {
            ini.WriteString("G", "k", "new");
            ADD_FAILURE() << c.what << ": written";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + file) << c.what;
        }
        EXPECT_EQ(folderEntries(), before) << c.what << ": a file was left or removed";
        EXPECT_EQ(fs::symlink_status(file).type(), status.type()) << c.what;
        EXPECT_EQ(fs::symlink_status(file).permissions(), status.permissions()) << c.what;
        // Skips the FIFO, the device and the directory, where content would block, run on without
        // end or read nothing. The test follows links, so the read-only file behind a symlink is
        // compared as well.
        if (fs::is_regular_file(file) && !c.readError) {
            EXPECT_EQ(content(), old) << c.what;
        }
    }
}

TEST_F(IniFileTest, WritesThroughASymlinkToItsTarget)
{
    struct Case {
        const char* what;
        fs::path target;                                   // relative to the folder
        std::vector<std::pair<fs::path, fs::path>> links;  // link, what it points to
    };
    // A relative target counts from the folder of the link. In the last case Options.ini leads to
    // middle and that to sub/real.ini, so following one step is not enough.
    const std::vector<Case> cases = {
        {"relative link", "real.ini", {{"Options.ini", "real.ini"}}},
        {"link into another folder", "sub/real.ini", {{"Options.ini", "sub/real.ini"}}},
        {"absolute link", "sub/real.ini", {{"Options.ini", folder / "sub" / "real.ini"}}},
        {"chain of links", "sub/real.ini", {{"Options.ini", "middle"}, {"middle", "sub/real.ini"}}},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder / "sub");
        std::ofstream(folder / c.target, std::ios::binary) << "; mine\n[G]\nk=old\n";
        // These permissions are 0640, unlike the 0600 of a new file, so the check further down can
        // tell whether the target's own mode was kept.
        fs::permissions(folder / c.target,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to, folder / link);
        TIniFile(file).WriteKeys("G", {{"k", "new"}, {"j", "2"}});
        // Replacing the file at the path that was passed in would put a regular file where the
        // link was and leave the target with its old content. Every link of the chain must still
        // be a link to the same place.
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(folder / link)) << c.what;
            EXPECT_EQ(fs::read_symlink(folder / link), to) << c.what;
        }
        std::ifstream in(folder / c.target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "; mine\n[G]\nk=new\nj=2\n")
            << c.what;
        EXPECT_EQ(fs::status(folder / c.target).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << c.what;
        // The folder sub holds the target or nothing, so a temporary file left beside the target
        // would raise the count by one.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder / "sub"), {}),
                  c.target == "real.ini" ? 0 : 1)
            << c.what << ": a temporary file remains";
    }
}

// Two processes write different keys of the same file; the lock across read,
// change and replacement keeps every one of the 300 writes.
TEST_F(IniFileTest, ConcurrentWritersLoseNothing)
{
    constexpr int writesEach = 150;
    put("; shared\n");
    std::vector<pid_t> writers;
    for (const char* name : {"first", "second"}) {
        // The file and its path exist before the fork, so both children work on the same file,
        // each through its own TIniFile.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                TIniFile ini(file);
                for (int i = 0; i < writesEach; ++i)
                    ini.WriteString("G", std::string(name) + std::to_string(i), std::to_string(i));
                // _exit ends the child on the spot. An ordinary return would carry on into gtest
                // and TearDown, which would delete the folder while the other process still
                // writes. The exit code is the way a failure in the child reaches the parent.
                _exit(0);
            } catch (...) {
                _exit(1);
            }
        }
        writers.push_back(pid);
    }
    // Both children must have ended before the file is read, or keys still to be written would be
    // counted as lost.
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TIniFile ini(file);
    // Counts the keys whose value is not their own number. The default "lost" is no number, so a
    // missing key is counted as well as a wrong one.
    int lost = 0;
    for (const char* name : {"first", "second"})
        for (int i = 0; i < writesEach; ++i)
            lost += ini.ReadString("G", std::string(name) + std::to_string(i), "lost") !=
                    std::to_string(i);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(folderEntries().size(), 1u) << "a temporary file remains";
}

TEST_F(IniFileTest, SeveralKeysAreCheckedBeforeAnyIsWritten)
{
    // The first two pairs are valid and the third holds a line break. If the keys were written one
    // after another, Driver=b would already be in the file when the exception came.
    put("[G]\nDriver=a\n");
    EXPECT_THROW(TIniFile(file).WriteKeys(
                     "G", {{"Driver", "b"}, {"ConnectionString", "c"}, {"Password", "x\ny"}}),
                 Exception);
    EXPECT_EQ(content(), "[G]\nDriver=a\n");
}

}  // namespace
