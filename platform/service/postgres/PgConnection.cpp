#include "postgres/PgConnection.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

#include "ServiceErrorCode.h"
#include "backend/RowValues.h"
#include "backend/SqlText.h"

namespace MeridianSpace::detail {

namespace {

// How long a connection attempt may take before the server counts as unreachable.
const char* const kConnectTimeoutSeconds = "10";

// `text` with each %XX replaced by its byte, as libpq reads the keywords of
// a URI's query.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Where libpq's query begins: the first '?' after the hosts (a host in
// brackets, an IPv6 address, read whole) or after the database name.
std::size_t queryStart(const std::string& uri, std::size_t hosts) {
    bool hostBegins = true;
    for (std::size_t i = hosts; i < uri.size(); ++i) {
        if (hostBegins && uri[i] == '[') {
            const std::size_t close = uri.find(']', i);
            // libpq reads no such URI: every '?' may begin its query.
            if (close == std::string::npos) return uri.find('?', hosts);
            i = close;
        } else if (uri[i] == '?') {
            return i;
        } else if (uri[i] == '/') {
            return uri.find('?', i);
        }
        hostBegins = uri[i] == ',';
    }
    return std::string::npos;
}

}  // namespace

// Cut the way libpq cuts a URI: "user[:password]@" when an '@' comes before
// any '/', then the hosts and database up to the first '?', then
// '&'-separated keyword=value pairs whose keywords may be percent-encoded.
std::string PgConnection::withoutPassword(const std::string& uri) {
    const std::size_t scheme = uri.find("://");
    if (scheme == std::string::npos) return uri;
    const std::size_t start = scheme + 3;
    std::string out = uri.substr(0, start);
    std::size_t rest = start;
    const std::size_t at = uri.find_first_of("@/", start);
    if (at != std::string::npos && uri[at] == '@') {
        out += uri.substr(start, std::min(uri.find(':', start), at) - start);
        rest = at;
    }
    const std::size_t query = queryStart(uri, rest == start ? start : rest + 1);
    out += uri.substr(rest, query == std::string::npos ? std::string::npos : query - rest);
    if (query == std::string::npos) return out;
    std::string kept;
    bool any = false;
    for (std::size_t from = query + 1;;) {
        const std::size_t amp = uri.find('&', from);
        const std::string pair =
            uri.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
        const std::string keyword = percentDecoded(pair.substr(0, pair.find('=')));
        if (keyword != "password" && keyword != "sslpassword") {
            // An '@' kept as %40 (libpq decodes the query): with a dropped
            // pair's '/' gone, libpq would read what precedes it as a user
            // and a password.
            if (any) kept += '&';
            for (char c : pair)
                kept += c == '@' ? std::string("%40") : std::string(1, c);
            any = true;
        }
        if (amp == std::string::npos) break;
        from = amp + 1;
    }
    return any ? out + "?" + kept : out;
}

namespace {

void ignoreNotice(void*, const char*) {}

// The URI as libpq reads it: with its scheme in lower case. The registry
// takes the scheme in any case, and libpq would read
// "POSTGRESQL://user:password@host/db" as the name of a database on the
// local server, and repeat it, password and all, in its error.
std::string forLibpq(const std::string& uri) {
    std::string out = uri;
    const std::size_t end = out.find("://");
    for (std::size_t i = 0; end != std::string::npos && i < end; ++i) {
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

// The database name the URI gives, or empty.
std::string databaseOf(const std::string& uri) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(forLibpq(uri).c_str(), &error);
    PQfreemem(error);
    std::string name;
    for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
        if (std::strcmp(o->keyword, "dbname") == 0 && o->val != nullptr) name = o->val;
    }
    PQconninfoFree(options);
    return name;
}

}  // namespace

PGconn* connectTo(const std::string& uri, const char* database) {
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname",
                              database ? "dbname" : nullptr, nullptr};
    const std::string read = forLibpq(uri);
    const char* values[] = {kConnectTimeoutSeconds, "arx_qms", read.c_str(), database, nullptr};
    return PQconnectdbParams(keywords, values, 1);
}

PgConnection::PgConnection(const std::string& uri)
    : Connection(uri, withoutPassword(uri), kPgCapabilities) {}

PgConnection::~PgConnection() {
    ResultMsg rm = close();
    if (!rm.ok()) std::cerr << rm.rMsg << std::endl;
}

ResultMsg PgConnection::open(const std::string& uri, bool create,
                             std::shared_ptr<PgConnection>& out) {
    std::shared_ptr<PgConnection> conn(new PgConnection(uri));
    ResultMsg rm = conn->connect(create);
    if (rm.ok()) out = std::move(conn);
    return rm;
}

ResultMsg PgConnection::reopen(bool create) {
    if (isOpen()) return ResultMsg();
    return connect(create);
}

ResultMsg PgConnection::connect(bool create) {
    PQfinish(conn_);
    conn_ = connectTo(path(), nullptr);
    if (PQstatus(conn_) != CONNECTION_OK && create) {
        // The server may answer while the database is missing: make it, then
        // connect again. Any other failure is told as the first attempt's.
        const std::string first = trimmedMessage(PQerrorMessage(conn_));
        ResultMsg made = createDatabase();
        if (!made.ok()) {
            PQfinish(conn_);
            conn_ = nullptr;
            return made.rCode == SRV_ERR_NO_ROW
                       ? ResultMsg(SRV_ERR_SERVER,
                                   "无法连接数据库服务器：" + displayName() + "：" + first)
                       : made;
        }
        PQfinish(conn_);
        conn_ = connectTo(path(), nullptr);
    }
    if (PQstatus(conn_) != CONNECTION_OK) {
        ResultMsg rm(SRV_ERR_SERVER, "无法连接数据库服务器：" + displayName() + "：" +
                                         trimmedMessage(PQerrorMessage(conn_)));
        PQfinish(conn_);
        conn_ = nullptr;
        return rm;
    }
    prepared_.clear();
    controlsPrepared_ = false;
    endBatch();
    const bool wasOpen = isOpen();
    setOpen(true);
    ResultMsg rm = configureSession();
    if (!rm.ok()) {
        PQfinish(conn_);
        conn_ = nullptr;
        // A session that lost its server stays open to connect again later.
        if (!wasOpen) setOpen(false);
    }
    return rm;
}

ResultMsg PgConnection::createDatabase() {
    const std::string name = databaseOf(path());
    // Without a name of its own the URI names no database to make.
    if (name.empty() || !checkIdentifier(name, "数据库").ok()) return ResultMsg(SRV_ERR_NO_ROW, "");
    PGconn* admin = connectTo(path(), "postgres");
    ResultMsg rm;
    if (PQstatus(admin) != CONNECTION_OK) {
        rm = ResultMsg(SRV_ERR_NO_ROW, "");
    } else {
        const char* values[] = {name.c_str()};
        PGresult* found = PQexecParams(admin, "SELECT 1 FROM pg_database WHERE datname = $1", 1,
                                       nullptr, values, nullptr, nullptr, 0);
        const bool exists = PQresultStatus(found) == PGRES_TUPLES_OK && PQntuples(found) > 0;
        PQclear(found);
        if (exists) {
            rm = ResultMsg(SRV_ERR_NO_ROW, "");
        } else {
            // SQL_ASCII keeps every byte as it is; C ordering compares bytes,
            // as a SQLite file does.
            PGresult* made = PQexec(admin, ("CREATE DATABASE " + quoteIdentifier(name) +
                                            " ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' "
                                            "TEMPLATE template0")
                                               .c_str());
            // Another process making the same database at once is no failure.
            const char* state = PQresultErrorField(made, PG_DIAG_SQLSTATE);
            if (PQresultStatus(made) != PGRES_COMMAND_OK &&
                !(state != nullptr && std::strcmp(state, "42P04") == 0)) {
                rm = ResultMsg(SRV_ERR_SERVER, "无法在数据库服务器上建立数据库：" + displayName() +
                                                   "：" + trimmedMessage(PQerrorMessage(admin)));
            }
            PQclear(made);
        }
    }
    PQfinish(admin);
    return rm;
}

ResultMsg PgConnection::configureSession() {
    PQsetNoticeProcessor(conn_, &ignoreNotice, nullptr);
    const char* encoding = PQparameterStatus(conn_, "server_encoding");
    if (encoding == nullptr || std::strcmp(encoding, "SQL_ASCII") != 0) {
        return ResultMsg(SRV_ERR_NO_FILE,
                         "服务器上的数据库编码是" + std::string(encoding ? encoding : "?") +
                             "，不是SQL_ASCII，平台的GBK文本无法原样保存：" + displayName() +
                             "。请用 CREATE DATABASE ... ENCODING 'SQL_ASCII' LC_COLLATE 'C' "
                             "LC_CTYPE 'C' TEMPLATE template0 建立数据库。");
    }
    if (PQsetClientEncoding(conn_, "SQL_ASCII") != 0 || PQenterPipelineMode(conn_) != 1) {
        return ResultMsg(SRV_ERR_SERVER, "无法设置数据库连接：" + displayName() + "：" +
                                             trimmedMessage(PQerrorMessage(conn_)));
    }
    ResultMsg rm = execute("SET client_min_messages = warning");
    // Blobs are read in the hex form, whatever the role or database says.
    if (rm.ok()) rm = execute("SET bytea_output = 'hex'");
    if (rm.ok()) rm = execute("SET lock_timeout = " + std::to_string(busyTimeoutMs_));
    return rm;
}

void PgConnection::applyBusyTimeout() {
    ResultMsg rm = execute("SET lock_timeout = " + std::to_string(busyTimeoutMs_));
    (void)rm;  // a lost server applies it again when it connects anew
}

void PgConnection::closeHandle() {
    PQfinish(conn_);
    conn_ = nullptr;
    prepared_.clear();
    controlsPrepared_ = false;
}

void PgConnection::abandonTransaction() {
    endBatch();
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) return;
    PgParams none;
    PGresult* result = nullptr;
    ResultMsg rm = run("ROLLBACK", none, false, StatementKind::Control, result);
    (void)rm;  // the last resort: a server that refuses even this has ended the session
    PQclear(result);
}

bool PgConnection::inTransaction() const {
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) return false;
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

ResultMsg PgConnection::ensureConnected() {
    if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) {
        // A server that shut down or restarted while the connection was idle
        // has said so already; reading it now avoids sending into a dead socket.
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE || PQconsumeInput(conn_) == 1) {
            if (PQstatus(conn_) == CONNECTION_OK) return ResultMsg();
        }
    }
    // Outside a transaction nothing is lost by connecting anew.
    PQfinish(conn_);
    conn_ = nullptr;
    // When the server is still away the session stays open and the next
    // call tries again.
    return connect(false);
}

ResultMsg PgConnection::newStatement(const std::string& sql, StatementKind kind,
                                     std::unique_ptr<Statement>& out) {
    // The server parses it with its first run, in the same round trip.
    out = std::make_unique<PgStatement>(*this, sql, kind);
    return ResultMsg();
}

ResultMsg PgConnection::refreshSchema() {
    ResultMsg rm = checkOpen();
    // Another connection may have changed any table; layouts are read anew.
    if (rm.ok()) schemaChanged();
    return rm;
}

std::uint64_t PgConnection::changeCount(const std::string& table) {
    (void)table;
    // Other connections' commits cannot be seen without asking the server,
    // so every look counts as a change.
    return isOpen() ? nextChangeNumber() : 0;
}

ResultMsg PgConnection::readLayout(const std::string& table, std::vector<ColumnInfo>& out) {
    return forEachResultRow(
        *this,
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute AS a "
        "WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY a.attnum",
        [&](Statement& s) { s.bindText(1, quoteIdentifier(table)); },
        [&](const Statement& row) {
            out.push_back({row.columnBytes(0), row.columnBytes(1)});
        },
        "读取表结构失败：" + table);
}

ResultMsg PgConnection::backendError(int code, const std::string& what) const {
    if (!isOpen()) return checkOpen();
    if (lastLost_) return ResultMsg(SRV_ERR_SERVER, lastMessage_);
    // Lock timeouts, deadlocks and write conflicts with another transaction
    // leave nothing written: the caller may try again.
    if (lastState_ == "55P03" || lastState_ == "40001" || lastState_ == "40P01") {
        return ResultMsg(SRV_ERR_BUSY, "数据正被其他连接修改，操作未执行，请稍后重试：" +
                                           displayName() + "：" + what + "：" + lastMessage_);
    }
    // A value the column's type cannot take (text for a number column).
    if (lastState_ == "22P02" || lastState_ == "22003") {
        return ResultMsg(SRV_ERR_ARGUMENT, what + "：值与列的类型不符：" + lastMessage_);
    }
    return ResultMsg(code, what + "：" + lastMessage_);
}

ResultMsg PgConnection::queryPlan(const std::string& sql,
                                  const std::function<void(Statement&)>& bind, std::string& plan) {
    return forEachResultRow(
        *this, "EXPLAIN " + sql, bind,
        [&](const Statement& row) { plan += (plan.empty() ? "" : "; ") + row.columnBytes(0); },
        "读取查询计划失败");
}

ResultMsg PgConnection::explicitIdStored(const std::string& table, long long id) {
    return forEachResultRow(
        *this,
        "SELECT setval(s::regclass, GREATEST(?2::bigint, "
        "COALESCE(pg_sequence_last_value(s::regclass), 0))) "
        "FROM pg_get_serial_sequence(?1, 'id') AS s WHERE s IS NOT NULL",
        [&](Statement& s) {
            s.bindText(1, quoteIdentifier(table));
            s.bindInt64(2, id);
        },
        [](const Statement&) {}, "调整表的行标识序列失败：" + table);
}

ResultMsg PgConnection::carryIdentity(const std::string& from, const std::string& to) {
    return forEachResultRow(
        *this,
        "SELECT setval(pg_get_serial_sequence(?2, 'id'), v) FROM (SELECT "
        "pg_sequence_last_value(CAST(pg_get_serial_sequence(?1, 'id') AS regclass)) AS v) AS s "
        "WHERE v IS NOT NULL",
        [&](Statement& s) {
            s.bindText(1, quoteIdentifier(from));
            s.bindText(2, quoteIdentifier(to));
        },
        [](const Statement&) {}, "调整表的行标识序列失败：" + to);
}

ResultMsg PgConnection::releaseDerivedNames(const std::string& table) {
    std::string key, sequence;
    ResultMsg rm = forEachResultRow(
        *this,
        "SELECT (SELECT conname FROM pg_constraint WHERE conrelid = to_regclass(?1) AND contype "
        "= 'p'), pg_get_serial_sequence(?1, 'id')",
        [&](Statement& s) { s.bindText(1, quoteIdentifier(table)); },
        [&](const Statement& row) {
            key = row.columnBytes(0);
            sequence = row.columnBytes(1);
        },
        "读取表的主键失败：" + table);
    if (rm.ok() && !key.empty()) {
        rm = execute("ALTER TABLE " + quoteIdentifier(table) + " RENAME CONSTRAINT " +
                     quoteIdentifier(key) + " TO " + quoteIdentifier(table + "_pkey"));
    }
    // The server's own text of the sequence's name, quoted as it needs.
    if (rm.ok() && !sequence.empty())
        rm = execute("ALTER SEQUENCE " + sequence + " RENAME TO " +
                     quoteIdentifier(table + "_id_seq"));
    return rm;
}

ResultMsg PgConnection::lockSchemaChanges() {
    // One lock per schema: databases in other schemas go on undisturbed.
    return forEachResultRow(
        *this, "SELECT pg_advisory_xact_lock(hashtext('arx_qms:' || current_schema()))",
        [](Statement&) {}, [](const Statement&) {}, "锁定数据库的表结构失败");
}

ResultMsg PgConnection::holdOffWriters(const std::vector<std::string>& tables) {
    // LOCK takes no snapshot: a REPEATABLE READ transaction whose first
    // statement it is reads what the writers it waited for committed. The
    // mode conflicts with itself and with row writes, not with reads.
    std::string names;
    for (const std::string& table : tables) {
        ResultMsg rm = checkIdentifier(table, "表");
        if (!rm.ok()) return rm;
        names += (names.empty() ? "" : ", ") + quoteIdentifier(table);
    }
    if (names.empty()) return ResultMsg();
    ResultMsg rm = execute("LOCK TABLE " + names + " IN SHARE ROW EXCLUSIVE MODE");
    return rm.ok() ? rm : ResultMsg(rm.rCode, "锁定表失败：" + names + "：" + rm.rMsg);
}

}  // namespace MeridianSpace::detail
