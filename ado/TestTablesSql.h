#pragma once

// The engines whose dialect sql/ holds the test tables in.
enum class TTestTablesDialect { Sqlite, Postgresql, Mariadb };

// The whole of sql/<dialect>/schema.sql, comments and all, built into the program.
const char* testTablesSql(TTestTablesDialect dialect);
