#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "ado/ADOCommunicator.h"
#include "ado/ADOLoadLayer.h"
#include "framework/LineSink.h"
#include "load/LoadReport.h"
#include "load/LoadRunner.h"
#include "tests/ado/PrivateCluster.h"

namespace {

TEST(LoadFault, ServerStoppedDuringTheLoadEndsTheRunWithItsError)
{
    PrivateCluster cluster;
    {
        TStringLines log;
        TADOCommunicator communicator(&log, cluster.connectionString());
        ASSERT_TRUE(communicator.connect());
        ASSERT_TRUE(communicator.generateData()) << communicator.lastError();
        communicator.disconnect();
    }

    TLoadSettings settings;
    settings.clients = 3;  // only the lost server ends this run
    TADOLoadLayer layer({cluster.connectionString()});
    TLoadRunner runner(layer, settings);
    runner.start();
    while (runner.sample().completed < 30)
        ASSERT_FALSE(
            runner.waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
    cluster.stop();
    const TLoadResult result = runner.wait();

    EXPECT_FALSE(loadSucceeded(result));
    // The server's own word on why the session ended.
    EXPECT_NE(result.error.find("terminat"), std::string::npos) << result.error;
    const std::vector<std::string> summary = loadSummary(result);
    EXPECT_EQ(summary[summary.size() - 2], "Běh byl přerušen: " + result.error);
    EXPECT_EQ(summary.back(), "Kontrola konzistence: neprovedena");
}

}  // namespace
