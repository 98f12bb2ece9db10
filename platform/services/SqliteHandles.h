#pragma once
// Owning handles of SQLite.
#include "platform/services/OwnedHandle.h"

#include <sqlite3.h>

namespace platform {

// SQLite (sqlite3_close_v2 defers the close until every statement is finalized)
using SqliteDb = OwnedHandle<sqlite3, sqlite3_close_v2>;
using SqliteStmt = OwnedHandle<sqlite3_stmt, sqlite3_finalize>;

}  // namespace platform
