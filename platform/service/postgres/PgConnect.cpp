// Reaching the server: the URI as libpq takes it and as messages show it,
// connecting, making a missing database, and the settings of the session.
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
#include "postgres/PgBackend.h"
#include "postgres/PgDialect.h"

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
    runner_.forgetPrepared();
    runner_.endBatch();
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
    if (rm.ok()) rm = execute(lockTimeoutStatement());
    return rm;
}

}  // namespace MeridianSpace::detail
