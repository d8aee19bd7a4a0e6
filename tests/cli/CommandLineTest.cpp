#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "cli/CommandLine.h"
#include "tests/support/TestProviders.h"

using zeltrin::test::ProviderTest;

namespace {

struct CliRun {
    int exitCode;
    std::vector<std::string> out;
    std::string err;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

CliRun run(std::vector<std::string> arguments) {
    std::ostringstream out, err;
    const int code = runCommandLine(arguments, out, err);
    return {code, lines(out.str()), err.str()};
}

// Quotes one argument for the shell.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

class CommandLineTest : public ProviderTest {};

}  // namespace

// The program itself, with the example sequence a user runs headless.
TEST_P(CommandLineTest, ExampleSequenceRunsAndPrintsEveryLine) {
    const std::string command = std::string(ZELTRIN_CLI) + " --connection " +
                                shellQuoted(connectionString()) +
                                " clear generate browse accounts conflict 0 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));

    std::vector<std::string> expectedStarts = {
        "Připojení k datovému zdroji: ",
        "Mazání dat z tabulek: ",
        "Generování zkušebních dat: ",
        "Předpřipravení tabulky pro prohlížení: ",
        "# 100000",
        "Vytváření příkazů",
        "1: Vybrání řádku tabulky tellers kde Tid=1",
        "2: Vybrání řádku tabulky tellers kde Tid=1",
        "1: Přemístění kurzoru na řádek s Tid=1",
        "2: Přemístění kurzoru na řádek s Tid=1",
    };
    if (provider().quirks.readOnlyDataSets) {
        // The refused Edit ends the conflict test and the run after the clean-up;
        // the communicator disconnects before the message is printed.
        EXPECT_EQ(WEXITSTATUS(status), 1) << output;
        expectedStarts.insert(expectedStarts.end(),
                              {"Uvolnění příkazů", "Odpojení od datového zdroje: "});
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        expectedStarts.insert(expectedStarts.end(),
                              {"1: Měním řádek ...", "1: Řádek změněn", "2: Měním řádek ...",
                               "2: Při změně řádku došlo k chybě - ", "Uvolnění příkazů",
                               "Test konfliktu současné editace z více vláken: ", "Test byl dokončen",
                               "Odpojení od datového zdroje: "});
    }
    const std::vector<std::string> out = lines(output);
    if (provider().quirks.readOnlyDataSets)
        ASSERT_GT(out.size(), expectedStarts.size()) << output;
    else
        ASSERT_EQ(out.size(), expectedStarts.size()) << output;
    for (std::size_t i = 0; i < expectedStarts.size(); ++i)
        EXPECT_TRUE(startsWith(out[i], expectedStarts[i])) << out[i];
}

TEST_P(CommandLineTest, BrowsePrintsTheGridAndFailuresExitNonZero) {
    CliRun browse = run({"--connection", connectionString(), "generate", "browse", "tellers", "2", "tables", "data"});
    ASSERT_EQ(browse.exitCode, 0) << browse.err;
    ASSERT_EQ(browse.out.size(), 10u) << browse.err;
    const std::vector<std::string> grid(browse.out.begin() + 4, browse.out.begin() + 7);
    EXPECT_EQ(browse.out[3], "# 10");
    EXPECT_EQ(grid, (std::vector<std::string>{"\tTid\tBid\tTbalance\tRemark", "1\t0\t0\t0\tfiller",
                                              "2\t1\t0\t0\tfiller"}));
    EXPECT_EQ(browse.out[7], "Test na existenci testovacích tabulek: ano");
    EXPECT_EQ(browse.out[8], "Test na existenci dat v testovacích tabulkách: ano");

    // The tables hold the rows now, so a second generation is refused by the data source.
    CliRun again = run({"--connection", connectionString(), "generate", "info"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(startsWith(again.err, "Generování zkušebních dat: operace selhala - ")) << again.err;
    EXPECT_TRUE(startsWith(again.out.back(), "Odpojení od datového zdroje: ")) << "disconnects at the end";
    EXPECT_EQ(std::count(again.out.begin(), again.out.end(), "Není dostupné"), 0) << "stops at the failure";
}

INSTANTIATE_TEST_SUITE_P(Providers, CommandLineTest,
                         testing::ValuesIn(zeltrin::test::testProviders()),
                         zeltrin::test::providerName);

TEST(CommandLine, RefusesWhatItCannotDo) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* errorStart;
    };
    const std::vector<Case> cases = {
        {{}, 2, "Použití"},
        {{"generate"}, 2, "Použití"},
        {{"--connection", "Provider=SQLite"}, 2, "Přihlašovací řetězec je neúplný"},
        {{"--connection", "Provider=NoSuchProvider;Password=Sup3rSecret"}, 1, "Připojení k datovému zdroji"},
        {{"--connection", "Provider=SQLite;Data Source=:memory:", "dance"}, 2, "Neznámá operace: dance"},
        {{"--connection", "Provider=SQLite;Data Source=:memory:", "browse", "people"}, 2, "Neznámá tabulka"},
        {{"--connection", "Provider=SQLite;Data Source=:memory:", "conflict"}, 2, "Operace conflict"},
        {{"--connection", "Provider=SQLite;Data Source=:memory:", "generate"}, 1, "Generování zkušebních dat"},
        {{"--connection", "Provider=SQLite;Data Source=:memory:", "conflict", "0"}, 1, ""},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(startsWith(r.err, c.errorStart)) << r.err;
        EXPECT_FALSE(r.err.empty());
        for (const std::string& line : r.out) EXPECT_EQ(line.find("Sup3rSecret"), std::string::npos);
        EXPECT_EQ(r.err.find("Sup3rSecret"), std::string::npos);
    }
}

TEST_P(CommandLineTest, LoadPrintsItsSummaryAndProgress) {
    const CliRun generated = run({"--connection", connectionString(), "generate"});
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    const CliRun loaded =
        run({"--connection", connectionString(), "--connection", connectionString(), "load", "2",
             "2", "repeatable-read"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    const std::vector<std::string> prefixes = {
        "Připojení k datovému zdroji: ", "Zátěžový test: ",     "Počet klientů: 2",
        "Dokončené transakce: ",         "Transakce za sekundu: ", "Latence v ms: průměr ",
        "Opakované transakce: ",         "Neúspěšné transakce: 0", "Kontrola konzistence: v pořádku",
        "Odpojení od datového zdroje: "};
    ASSERT_EQ(loaded.out.size(), prefixes.size());
    for (std::size_t i = 0; i < prefixes.size(); ++i)
        EXPECT_TRUE(startsWith(loaded.out[i], prefixes[i])) << loaded.out[i];
    EXPECT_NE(loaded.err.find(" tps, latence 95 % "), std::string::npos) << loaded.err;
}

TEST(CommandLine, LoadAndScaleRefuseWrongNumbers) {
    const std::string sqlite = "Provider=SQLite;Data Source=/nonexistent/never.db";
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--connection", sqlite, "--scale", "0", "generate"},
             {"--connection", sqlite, "--scale", "21475", "generate"},
             {"--connection", sqlite, "--scale", "x", "generate"},
             {"--scale", "2", "generate"},
         })
        EXPECT_EQ(run(arguments).exitCode, 2) << arguments[2];
}
