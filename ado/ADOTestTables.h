#pragma once

#include <string>
#include <vector>

// Makes the four test tables where a data source lacks them, as pgbench -i
// does: each missing table is created by the statement of sql/<dialect>/
// schema.sql for the data source's engine (SQLite, PostgreSQL, MariaDB; an ODBC
// data source answers which it is), with its primary key. A table that exists
// is left as it is, rows and columns alike.
struct TTestTablesReport {
    std::vector<std::string> created;   // in the schema's order
    std::vector<std::string> existing;  // left untouched
};

// Connects to the data source of the string on a connection of its own.
// Throws the data source's Exception when it cannot connect, tell a table's
// existence or create one; the tables created before the failure stay.
TTestTablesReport prepareTestTables(const std::string& connectionString);

// What was done, in Czech: "Vytvořené tabulky: branches, tellers." and
// "Tabulky, které už existovaly a zůstaly beze změny: accounts, history.",
// each where it names a table.
std::vector<std::string> testTablesText(const TTestTablesReport& report);
