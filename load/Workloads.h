#pragma once

#include <vector>

// A load the load test runs: the name the results file and the command line
// know it by, and the load page's description of it. TPC-B, as pgbench runs
// it, is the first row and the default; its transaction is the layer's
// TLoadClient::runTransaction and its check the sums of TTpcbTotals.
struct TWorkload {
    const char* name;
    const char* description;
};

// Adding a workload is adding a row here.
const std::vector<TWorkload>& workloads();
