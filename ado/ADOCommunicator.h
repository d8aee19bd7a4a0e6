#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/Communicator.h"

namespace adodb {
class TADOConnection;
class TADOCommand;
class TADODataSet;
}  // namespace adodb

// The communicator over the record-set data-access layer.
class TADOCommunicator : public TCommunicator {
public:
    TADOCommunicator(void* ownerForm, TLineSink* durationLog, const std::string& connectionString);
    ~TADOCommunicator() override;

    std::string fetchCellData(int column, int row) override;
    bool connect() override;
    void disconnect() override;
    bool canCreateTables() override;
    bool canDropTables() override;
    bool isReadOnly() override;
    bool createTables() override;
    bool dropTables() override;
    bool tablesExist() override;
    bool generateData() override;
    bool clearData() override;
    bool dataExist() override;
    bool prepareTableForBrowsing(TableIndex table, int& columns, int& rows) override;
    bool unprepareTableForBrowsing(TableIndex table) override;
    bool getInfo(TLineSink& memo) override;
    bool testConcurrentEdit(unsigned type, TLineSink& memo) override;
    // Shows the data source's message of the last failure in the error box.
    void showErrors() override;

    // Appends the installed providers; the list is not cleared.
    static bool listProviders(std::vector<std::string>& list);

    // The data source's message of the last failure that an operation turned
    // into a false result; the command line prints it.
    const std::string& lastError() const { return lastError_; }

    std::string connectionString;
    bool connectionStringChanged = false;

private:
    bool fillTable(TableIndex table, const std::string& statement, std::uint32_t rows,
                   std::uint32_t rowsPerBranch);

    std::string lastError_;
    // Declared in the order of creation, so they are freed in reverse: the data
    // set, the command, then the connection, which closes it.
    std::unique_ptr<adodb::TADOConnection> connection;
    std::unique_ptr<adodb::TADOCommand> command;
    std::unique_ptr<adodb::TADODataSet> dataSet;
};
