#include "ado/ADOLoadLayer.h"

#include <charconv>

#include "ado/ADOLoadClient.h"
#include "framework/Schema.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/UsageError.h"

using adodb::TADOConnection;
using adodb::TADODataSet;

namespace {

std::string sum(const char* column, const char* table)
{
    return std::string("(SELECT COALESCE(SUM(") + column + "), 0) FROM " + table + ")";
}

long long number(TADODataSet& dataSet, int field)
{
    const std::string text = dataSet.Fields(field).AsString();
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw Exception("The sum \"" + text + "\" of field " + dataSet.Fields(field).FieldName() +
                        " is not a whole number.");
    return value;
}

}  // namespace

TADOLoadLayer::TADOLoadLayer(std::vector<std::string> connectionStrings)
    : connectionStrings_(std::move(connectionStrings))
{
    if (connectionStrings_.empty())
        throw EUsageError("The load test needs a connection string.");
}

std::unique_ptr<TLoadClient> TADOLoadLayer::openClient(unsigned index,
                                                       adodb::IsolationLevel isolation)
{
    return std::make_unique<TADOLoadClient>(connectionStrings_[index % connectionStrings_.size()],
                                            isolation);
}

TTpcbTotals TADOLoadLayer::readTotals()
{
    using namespace schema;
    TADOConnection connection;
    connection.SetConnectionString(connectionStrings_.front());
    connection.SetLoginPrompt(false);
    connection.Open();
    TADODataSet totals;
    totals.SetConnection(&connection);
    totals.SetCommandText("SELECT " + sum(Abalance, Accounts) + ", " + sum(Tbalance, Tellers) +
                          ", " + sum(Bbalance, Branches) + ", " + sum(Delta, History) +
                          ", (SELECT COUNT(*) FROM " + History + ")");
    totals.Open();
    TTpcbTotals result;
    result.accountBalances = number(totals, 0);
    result.tellerBalances = number(totals, 1);
    result.branchBalances = number(totals, 2);
    result.historyDeltas = number(totals, 3);
    result.historyRows = number(totals, 4);
    totals.Close();
    return result;
}
