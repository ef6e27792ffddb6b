#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Owners of SQLite's handles: a connection closed and a statement finalised
// when their owner goes. And which of SQLite's codes tell a damaged file.

#include <sqlite3.h>

#include <memory>

namespace history {

struct ConnectionClose {
    void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

using Connection = std::unique_ptr<sqlite3, ConnectionClose>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

inline bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace history
