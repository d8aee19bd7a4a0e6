#pragma once

#include <string>
#include <vector>

#include "load/LoadLayer.h"

// The load test over the record-set data-access layer. Clients are spread over
// the connection strings in turn (several nodes of a cluster); each string is
// complete, since no client can ask the user for the rest. The sums are read
// through the first.
class TADOLoadLayer : public TLoadLayer {
public:
    explicit TADOLoadLayer(std::vector<std::string> connectionStrings);

    std::unique_ptr<TLoadClient> openClient(unsigned index,
                                            adodb::IsolationLevel isolation) override;
    TTpcbTotals readTotals() override;

private:
    const std::vector<std::string> connectionStrings_;
};
