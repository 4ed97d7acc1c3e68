/*
 * Wraps SQLiteCpp. create, exec and query each hand a lambda to guarded(), which opens a fresh
 * read-write connection, runs the lambda, and turns any thrown exception into a logged false.
 */
#include "stores/store_file.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>

#include "app/trace.h"

namespace {

void bind_all(SQLite::Statement& statement, const std::vector<std::string>& values) {
    for (size_t i = 0; i < values.size(); ++i)
        statement.bind(static_cast<int>(i + 1), values[i]);
}

}  // namespace

bool CStoreFile::exists() const {
    std::error_code ignored;
    return enabled() && std::filesystem::is_regular_file(path_, ignored);
}

// Runs work on the opened store; an SQLite error is logged with `what`.
template <typename Work>
bool CStoreFile::guarded(const char* what, Work work) const {
    if (!enabled())
        return false;
    try {
        // OPEN_CREATE makes the first operation create the file. The connection closes when db
        // leaves scope, also when work throws.
        SQLite::Database db(path_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        work(db);
        return true;
    } catch (const std::exception& error) {
        lumo_trace("%s %s\n", what, error.what());
        return false;
    }
}

bool CStoreFile::create(const char* sql, const char* what) const {
    return guarded(what, [sql](SQLite::Database& db) {
        // The transaction rolls back in its destructor unless commit() is reached, so a failing
        // statement in a multi-statement script leaves none of the script applied.
        SQLite::Transaction transaction(db);
        db.exec(sql);
        transaction.commit();
    });
}

bool CStoreFile::exec(const char* sql, const std::vector<std::string>& values,
                      const char* what) const {
    return guarded(what, [sql, &values](SQLite::Database& db) {
        SQLite::Statement statement(db, sql);
        bind_all(statement, values);
        statement.exec();
    });
}

bool CStoreFile::query(const char* sql, const std::vector<std::string>& values, const char* what,
                       std::vector<Row>& rows) const {
    // Rows are appended to whatever rows already holds; a failure partway leaves the rows read so
    // far.
    return guarded(what, [sql, &values, &rows](SQLite::Database& db) {
        SQLite::Statement statement(db, sql);
        bind_all(statement, values);
        while (statement.executeStep()) {
            Row row;
            // Each column is read as text, whatever type it is stored with.
            for (int i = 0; i < statement.getColumnCount(); ++i)
                row.push_back(statement.getColumn(i).getString());
            rows.push_back(std::move(row));
        }
    });
}
