#pragma once
#include "platform/services/SqliteHandles.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// One prepared statement of a CSqliteDatabase. Values are always bound as
// parameters, never pasted into the statement text; the columns of a row are
// read by name. The statement is finalized when the object goes away.
class CSqliteStatement {
public:
    // A bound value: NULL, an integer or a text.
    using Value = std::variant<std::monostate, int64_t, std::string>;
    // NULL for an absent text.
    static Value textValue(const std::optional<std::string>& text);

    explicit CSqliteStatement(platform::SqliteStmt statement);
    CSqliteStatement(CSqliteStatement&&) noexcept = default;
    CSqliteStatement& operator=(CSqliteStatement&&) noexcept = default;

    // Binds the values to the parameters 1, 2, ... in order (resetting the
    // statement first). False when a value does not bind.
    bool bindAll(const std::vector<Value>& values);

    // Steps to the next row: true while a row is ready; false at the end and
    // on failure, which failed() then tells.
    bool step();
    bool failed() const { return failed_; }
    // Runs a statement that yields no rows; true when it completed.
    bool run();

    // Columns of the current row by name. A NULL column, or one the
    // statement does not yield, reads as absent (texts) or 0 (numbers).
    bool hasColumn(const std::string& name) const;
    std::optional<std::string> text(const std::string& name) const;
    int64_t integer(const std::string& name) const;

private:
    int columnIndex(const std::string& name) const;

    platform::SqliteStmt statement_;
    std::map<std::string, int> columns_;
    bool failed_ = false;
};
