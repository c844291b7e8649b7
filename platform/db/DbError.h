#pragma once

#include "platform/runtime/Error.h"

namespace plat::db {

// The numbers under which the data layer raises its failures; callers that log "Error: <n>"
// see the same numbers the classic data objects used.
namespace errc {
inline constexpr int BadArguments = 3001;       // bad sort or filter text, position out of range
inline constexpr int NoCurrentRecord = 3021;    // BOF or EOF, or the current record was deleted
inline constexpr int FileNotFound = 3024;       // database file missing
inline constexpr int NoTransaction = 3034;      // commit or rollback without a transaction
inline constexpr int NotUpdatable = 3251;       // read-only recordset or a source that has no table
inline constexpr int ItemNotFound = 3265;       // no field or column of that name
inline constexpr int UnrecognizedFormat = 3343; // the file is not a database
inline constexpr int ObjectClosed = 3704;       // recordset or connection not open
inline constexpr int ConnectionUnusable = 3709; // the recordset's connection is closed or gone
inline constexpr int CommandError = -2147217900;  // SQL the database refused (syntax, names)
inline constexpr int RowNotFound = -2147217864;   // the row to update or delete is gone
inline constexpr int ProviderError = -2147467259; // any other database failure
} // namespace errc

// The texts the classic data objects gave with those numbers; empty for the others.
QString errorText(int number);

} // namespace plat::db
