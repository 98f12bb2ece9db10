/*
 * Drives one prepared SQLite statement through its cycle: the constructor maps column names to
 * positions, bindAll rewinds the statement and gives it fresh parameters, step moves from row to
 * row, and text and integer read the row just reached. A failed step is remembered in failed_, so
 * the statement stays stopped until bindAll clears it. The readers do not check the position, so
 * their answers mean something only after step returned true.
 */
#include "core/CSqliteStatement.h"

#include <type_traits>

CSqliteStatement::Value CSqliteStatement::textValue(const std::optional<std::string>& text) {
    if (!text) return std::monostate{};
    return *text;
}

CSqliteStatement::CSqliteStatement(platform::SqliteStmt statement) : statement_(std::move(statement)) {
    const int count = sqlite3_column_count(statement_.get());
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement_.get(), i);
        // The first column of a name wins, as a reader by name expects.
        if (name) columns_.emplace(name, i);
    }
}

bool CSqliteStatement::bindAll(const std::vector<Value>& values) {
    sqlite3_stmt* statement = statement_.get();
    // The reset must come first, as SQLite refuses to bind to a statement that is still in the
    // middle of its rows.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    failed_ = false;
    // SQLite treats an unbound parameter as NULL, so a list that is too short would run unnoticed.
    // The old bindings are gone by now and failed_ is false, so the caller must heed this result
    // before stepping.
    if (static_cast<int>(values.size()) != sqlite3_bind_parameter_count(statement)) return false;
    // Parameters count from 1, whereas the columns in columns_ count from 0.
    int index = 1;
    for (const Value& value : values) {
        int rc = std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return sqlite3_bind_null(statement, index);
                } else if constexpr (std::is_same_v<T, int64_t>) {
                    return sqlite3_bind_int64(statement, index, v);
                } else {
                    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the values
                    // may go away before step. The explicit length keeps zero bytes inside a text.
                    return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                }
            },
            value);
        if (rc != SQLITE_OK) return false;
        ++index;
    }
    return true;
}

bool CSqliteStatement::step() {
    if (failed_) return false;
    int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failed_ = true;
    return false;
}

bool CSqliteStatement::run() {
    while (step()) {
    }
    return !failed_;
}

int CSqliteStatement::columnIndex(const std::string& name) const {
    auto it = columns_.find(name);
    return it == columns_.end() ? -1 : it->second;
}

bool CSqliteStatement::hasColumn(const std::string& name) const { return columnIndex(name) >= 0; }

std::optional<std::string> CSqliteStatement::text(const std::string& name) const {
    int index = columnIndex(name);
    // The type is asked before sqlite3_column_text, which may convert the value and leave its type
    // undefined.
    if (index < 0 || sqlite3_column_type(statement_.get(), index) == SQLITE_NULL) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), index));
    if (!bytes) return std::string();
    // The byte count is read after the text call, so it measures the UTF-8 form.
    return std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(statement_.get(), index)));
}

int64_t CSqliteStatement::integer(const std::string& name) const {
    int index = columnIndex(name);
    if (index < 0) return 0;
    return sqlite3_column_int64(statement_.get(), index);
}
