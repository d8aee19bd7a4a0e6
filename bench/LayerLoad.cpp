#include "LayerLoad.h"

#include <stdexcept>

#include "ado/ADOLoadLayer.h"
#include "load/LoadReport.h"

TLoadResult runLayerLoad(const std::string& connectionString, const TLoadSettings& settings)
{
    TADOLoadLayer layer({connectionString});
    TLoadRunner runner(layer, settings);
    runner.start();
    const TLoadResult result = runner.wait();
    if (!loadSucceeded(result))
        throw std::runtime_error("the load failed: " + loadSummary(result).back() + " " +
                                 result.error + " " + result.firstFailure);
    return result;
}
