#include "TestTables.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ado/ADOCommunicator.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"

using adodb::TADOCommand;
using adodb::TADOConnection;

void makeTestTables(const std::string& connectionString, const char* dialect)
{
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    connection.SetLoginPrompt(false);
    connection.Open();
    TADOCommand command;
    command.SetConnection(&connection);
    for (const char* table : {"history", "accounts", "tellers", "branches"}) {
        command.SetCommandText(std::string("DROP TABLE IF EXISTS ") + table);
        command.Execute();
    }
    std::ifstream file(std::string(ZELTRIN_SOURCE_DIR "/sql/") + dialect + "/schema.sql");
    std::stringstream schema;
    for (std::string line; std::getline(file, line);)
        if (line.rfind("--", 0) != 0)
            schema << line << '\n';
    std::string statement;
    while (std::getline(schema, statement, ';')) {
        if (statement.find_first_not_of(" \n") == std::string::npos)
            continue;
        command.SetCommandText(statement);
        command.Execute();
    }
    TStringLines log;
    TADOCommunicator communicator(&log, connectionString);
    if (!communicator.connect() || !communicator.generateData())
        throw std::runtime_error("generation failed: " + communicator.lastError());
    communicator.disconnect();
}
