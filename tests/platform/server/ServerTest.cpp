// What only a database server does: refusing a login, going away in the
// middle of an operation and coming back, two processes writing the same
// model at once. Runs on the PostgreSQL test server only.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "InstanceDataManager.h"
#include "MRDService.h"
#include "MRDSession.h"
#include "M_EntityModelDAO.h"
#include "M_FolderDAO.h"
#include "M_ProjectDAO.h"
#include "MeridianNew.h"
#include "QmsRecordClasses.h"
#include "ServiceErrorCode.h"
#include "StringHelper.h"
#include "Transaction.h"
#include "support/RawDb.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

namespace arxtest {
namespace {

using namespace MeridianSpace;

std::string utf8(const std::string& gbk) {
    return StringHelper::GBKToUTF8(gbk);
}

// The test server's URI with another database, user or password.
std::string withDatabase(const std::string& name) {
    const std::string uri = serverUnderTest().serverLocation();
    return uri.substr(0, uri.rfind('/') + 1) + name;
}

int freePort() {
    for (int port = 30000 + getpid() % 20000;; ++port) {
        const std::string probe =
            "(echo > /dev/tcp/127.0.0.1/" + std::to_string(port) + ") >/dev/null 2>&1";
        if (std::system(("bash -c '" + probe + "'").c_str()) != 0) return port;
    }
}

// A cluster of this test's own, so that stopping it disturbs no other case.
class PrivateCluster {
public:
    explicit PrivateCluster(const TempDir& dir) : folder_(dir.file("cluster")), port_(freePort()) {
        chmod(dir.path().c_str(), 0755);  // the server runs as another user under root
        uri_ = script("start " + folder_ + " " + std::to_string(port_));
    }
    ~PrivateCluster() { script("kill " + folder_); }
    const std::string& uri() const { return uri_; }
    void kill() { script("kill " + folder_); }
    void start() { script("start " + folder_ + " " + std::to_string(port_)); }

private:
    static std::string script(const std::string& args) {
        std::string out;
        const std::string command = "bash " ARX_PG_CLUSTER_SCRIPT " " + args + " 2>&1";
        FILE* pipe = popen(withDeadline(Seconds(180), command).c_str(), "r");
        char buffer[512];
        while (pipe && fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        if (pipe) pclose(pipe);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    std::string folder_;
    int port_;
    std::string uri_;
};

class Server : public ::testing::Test {
protected:
    void SetUp() override {
        ARX_REQUIRE_BACKEND();
        QmsRecordClasses::registerAll();
    }
    void TearDown() override { (void)MeridianNew::shutdown(); }

    TempDir dir;
    ScopedCwd cwd{dir.path()};
};

TEST_F(Server, RefusedConnectionsSayWhyAndNeverShowThePassword) {
    const std::string uri = serverUnderTest().serverLocation();
    const std::string noPassword = uri.substr(0, uri.find(':', 13)) + uri.substr(uri.find('@'));
    const struct {
        const char* what;
        std::string location;
        int code;
        const char* says;
    } cases[] = {
        {"no server on the port", "postgresql://arx:secret-pw@127.0.0.1:1/arx_test", SRV_ERR_SERVER,
         "无法连接数据库服务器"},
        {"wrong password",
         noPassword.substr(0, noPassword.find('@')) + ":secret-pw" +
             noPassword.substr(noPassword.find('@')),
         SRV_ERR_SERVER, "password authentication failed"},
        {"unknown user", "postgresql://nobody:secret-pw@" + uri.substr(uri.find('@') + 1),
         SRV_ERR_SERVER, "nobody"},
        // libpq reads only a lower-case scheme as a URI.
        {"scheme in capitals", "POSTGRESQL://arx:secret-pw@127.0.0.1:1/arx_test", SRV_ERR_SERVER,
         "port 1 failed"},
        {"unknown database", withDatabase("arx_none_" + std::to_string(getpid())), SRV_ERR_SERVER,
         "arx_none_"},
        // libpq reads percent-encoded keywords, and a keyword may end in "password".
        {"password keyword encoded", "postgresql://arx@127.0.0.1:1/arx_test?pass%77ord=secret-pw",
         SRV_ERR_SERVER, "port 1 failed"},
        {"keyword ending in password",
         "postgresql://arx@127.0.0.1:1/db?xpassword=1&password=secret-pw", SRV_ERR_SERVER,
         "xpassword"},
        // Without its password pair, the '@' would make "127.0.0.1:1?..." a user and password.
        {"password holding a slash",
         "postgresql://127.0.0.1:1?password=secret-pw/x&application_name=a@b", SRV_ERR_SERVER,
         "postgresql://127.0.0.1:1?application_name=a%40b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MRDSession* session = nullptr;
        ResultMsg rm = MRDService().createSession(c.location, session, 0);
        EXPECT_EQ(rm.rCode, c.code) << utf8(rm.rMsg);
        EXPECT_NE(rm.rMsg.find(c.says), std::string::npos) << utf8(rm.rMsg);
        EXPECT_EQ(rm.rMsg.find("secret-pw"), std::string::npos) << utf8(rm.rMsg);
        EXPECT_EQ(session, nullptr);
    }
    // The start-up makes missing databases, but cannot log in where refused.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(MeridianNew::startup(cases[i].location, dir.file("work.db"), 0).ok());
        EXPECT_EQ(MeridianNew::getCurrPlatformStatus(), "NOT_STARTED");
    }
}

TEST_F(Server, DatabasesAreMadeWhenAskedAndOthersAreRefusedOrFilled) {
    const std::string made = "arx_made_" + std::to_string(getpid());
    ASSERT_TRUE(
        rawRun(serverUnderTest().serverLocation(), "DROP DATABASE IF EXISTS " + made).empty());
    // A missing database is made (SQL_ASCII) when asked for, never otherwise.
    MRDSession* session = nullptr;
    EXPECT_EQ(MRDService().createSession(withDatabase(made), session, 0).rCode, SRV_ERR_SERVER);
    ASSERT_TRUE(MRDService().createSession(withDatabase(made), session, 1).ok());
    std::unique_ptr<MRDSession> owned(session);
    std::vector<std::string> tables;
    // Without our tables: nothing to list, a clear answer for a missing table.
    ASSERT_TRUE(MRDService().readTableNames(withDatabase(made), tables).ok());
    EXPECT_TRUE(tables.empty());
    InstanceDataManager* idm = nullptr;
    ASSERT_TRUE(owned->createInstanceDataManager(idm, 1).ok());
    std::unique_ptr<InstanceDataManager> manager(idm);
    std::list<ITableData> rows;
    EXPECT_EQ(manager->getITableData("T_M_Project", {}, {}, rows, nullptr).rCode, SRV_ERR_NO_TABLE);
    ASSERT_TRUE(owned->close().ok());
    manager.reset();
    owned.reset();
    // The platform fills such a database with its tables.
    ASSERT_TRUE(MeridianNew::startup(withDatabase(made), dir.file("work.db"), 0).ok());
    ASSERT_TRUE(MeridianNew::shutdown().ok());
    ASSERT_TRUE(MRDService().readTableNames(withDatabase(made), tables).ok());
    EXPECT_NE(std::find(tables.begin(), tables.end(), "T_M_Project"), tables.end());
    EXPECT_EQ(rawScalar(withDatabase(made), "SHOW server_encoding"), "SQL_ASCII");
    EXPECT_TRUE(rawRun(serverUnderTest().serverLocation(), "DROP DATABASE " + made).empty());

    // A database whose encoding would change the platform's GBK text is refused.
    const std::string utf = "arx_utf8_" + std::to_string(getpid());
    ASSERT_TRUE(rawRun(serverUnderTest().serverLocation(),
                       "CREATE DATABASE " + utf +
                           " ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' "
                           "TEMPLATE template0")
                    .empty());
    ResultMsg rm = MRDService().createSession(withDatabase(utf), session, 1);
    EXPECT_EQ(rm.rCode, SRV_ERR_NO_FILE);
    EXPECT_NE(rm.rMsg.find("SQL_ASCII"), std::string::npos) << utf8(rm.rMsg);
    EXPECT_TRUE(rawRun(serverUnderTest().serverLocation(), "DROP DATABASE " + utf).empty());
}

// Stores a project and a model (with a folder "stall") and returns the model.
M_EntityModelDAO storeModel(const std::string& name) {
    M_ProjectDAO project;
    project._name = "P";
    EXPECT_TRUE(project.save().ok());
    M_EntityModelDAO model;
    model._name = name;
    model._isReleased = 1;
    EXPECT_TRUE(project.addEntityModel(&model).ok());
    M_FolderDAO folder;
    folder._name = "stall";
    EXPECT_TRUE(model.addM_FolderDAO(&folder).ok());
    return model;
}

// Makes every insert of a folder named "stall" wait `seconds` on the server.
bool stallFolderInserts(const std::string& location, int seconds) {
    return rawExecute(location,
                      "CREATE FUNCTION stall_fn() RETURNS trigger LANGUAGE plpgsql AS "
                      "$$ BEGIN PERFORM pg_sleep(" +
                          std::to_string(seconds) + "); RETURN NEW; END $$") &&
           rawExecute(location,
                      "CREATE TRIGGER stall BEFORE INSERT ON \"T_M_Folder\" FOR EACH ROW "
                      "WHEN (NEW.\"Name\" = 'stall') EXECUTE FUNCTION stall_fn()");
}

// Waits until a statement of another connection sleeps in the trigger,
// while `alive` says that the one who should make it still can.
bool waitForStall(const std::string& location, const std::function<bool()>& alive) {
    return waitUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return rawScalar(location,
                             "SELECT count(*) FROM pg_stat_activity "
                             "WHERE wait_event = 'PgSleep'") != "0";
        },
        alive, Seconds(120));
}

std::string storedModels(const std::string& location) {
    return rawScalar(location,
                     "SELECT string_agg(\"Name\" || ':' || \"Version\", ',' ORDER BY \"id\") "
                     "FROM \"T_M_EntityModel\" WHERE \"Name\" = 'Plan'");
}

TEST_F(Server, AnOperationCutByALostServerLeavesNothingAndThePlatformRecovers) {
    PrivateCluster cluster(dir);
    ASSERT_NE(cluster.uri().find("postgresql://"), std::string::npos) << cluster.uri();
    const std::string config = cluster.uri(), work = dir.file("work.db");
    ASSERT_TRUE(MeridianNew::startup(config, work, 0).ok());
    M_EntityModelDAO model = storeModel("Plan");
    ASSERT_TRUE(stallFolderInserts(config, 30));
    const std::string before = storedModels(config),
                      folders = "SELECT count(*) FROM \"T_M_Folder\"";
    const std::string foldersBefore = rawScalar(config, folders);

    // The upgrade copies the folder and sleeps there; the server goes away.
    std::atomic<bool> upgradeDone{false};
    std::thread killer([&] {
        if (waitForStall(config, [&] { return !upgradeDone; })) cluster.kill();
    });
    M_EntityModelDAO* upgraded = nullptr;
    ResultMsg rm = model.upgradeNewVersion(upgraded);
    upgradeDone = true;
    killer.join();
    delete upgraded;
    EXPECT_NE(rm.rCode, RUN_SUCCESS);
    EXPECT_NE(rm.rMsg.find("数据库服务器连接中断"), std::string::npos) << utf8(rm.rMsg);
    // While it is away every call says so.
    M_ProjectDAO other;
    other._name = "Q";
    rm = other.save();
    EXPECT_EQ(rm.rCode, SRV_ERR_SERVER) << utf8(rm.rMsg);

    // Back again: nothing of the cut upgrade is there, and work goes on.
    cluster.start();
    ASSERT_EQ(rawRun(config, "DROP TRIGGER stall ON \"T_M_Folder\""), "");
    EXPECT_EQ(storedModels(config), before);
    EXPECT_EQ(rawScalar(config, folders), foldersBefore);
    rm = other.save();
    EXPECT_TRUE(rm.ok()) << utf8(rm.rMsg);
    M_EntityModelDAO reread;
    M_EntityModelDAO* found = nullptr;
    ASSERT_TRUE(M_EntityModelDAO::FindByID(model._ID, found).ok() && found != nullptr);
    std::unique_ptr<M_EntityModelDAO> stored(found);
    EXPECT_EQ(stored->_isVersionLocked, 0);
    rm = stored->upgradeNewVersion(upgraded);
    EXPECT_TRUE(rm.ok()) << utf8(rm.rMsg);
    delete upgraded;
    EXPECT_EQ(storedModels(config), "Plan:1,Plan:2");
}

// The server ends the session's connection while writes are pending. A
// commit that finds it gone answers a lost server (reconnect and write
// again), not a failed commit, and tells it once: the next work commits. A
// write that finds it gone says so, and the next commit tells the loss too,
// also when work after it succeeded.
TEST_F(Server, AServerGoneWithPendingWritesIsToldOnceAtTheCommit) {
    const std::string name = "arx_gone_" + std::to_string(getpid()),
                      location = dir.database("gone");
    MRDSession* made = nullptr;
    ASSERT_TRUE(MRDService().createSession(location + "&application_name=" + name, made, 1).ok());
    std::unique_ptr<MRDSession> session(made);
    InstanceDataManager* idm = nullptr;
    ASSERT_TRUE(session->createInstanceDataManager(idm, 0).ok());
    std::unique_ptr<InstanceDataManager> manager(idm);
    MTable table;
    MNormalColumn column;
    table._innerName = column._name = column._innerName = "T";
    column._dataType = COL_TYPE_INT;
    ASSERT_TRUE(manager->addMTableInstance(table, {column}).ok());
    ITableData row;
    std::tie(row._tableInnerName, row._cloInnerName[0], row._colType[0], row._colValue[0],
             row._colNum) = std::make_tuple("T", "T", COL_TYPE_INT, "1", 1);
    const auto gone = [&] {
        return rawScalar(serverUnderTest().serverLocation(),
                         "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                         "WHERE application_name = '" +
                             name + "'") == "1";
    };
    const auto rows = [&] { return rawScalar(location, "SELECT count(*) FROM \"T\""); };

    ASSERT_TRUE(manager->addITableData(row, 0).ok());
    ASSERT_TRUE(gone());
    ResultMsg rm = session->commit();
    EXPECT_EQ(rm.rCode, SRV_ERR_SERVER) << utf8(rm.rMsg);
    EXPECT_EQ(rows(), "0");
    ASSERT_TRUE(manager->addITableData(row, 0).ok());
    rm = session->commit();
    EXPECT_TRUE(rm.ok()) << utf8(rm.rMsg);
    EXPECT_EQ(rows(), "1");

    ASSERT_TRUE(manager->addITableData(row, 0).ok());
    ASSERT_TRUE(gone());
    EXPECT_EQ(manager->addITableData(row, 0).rCode, SRV_ERR_SERVER);
    Transaction tx(*session);
    ASSERT_TRUE(tx.begun().ok());
    EXPECT_TRUE(manager->addITableData(row, COMMIT_T_IMMEDIATELY).ok());
    EXPECT_EQ(tx.commit().rCode, SRV_ERR_SERVER);
    EXPECT_EQ(rows(), "1");
}

TEST_F(Server, ASecondWriterOfTheSameModelIsToldToRetryAndNothingIsCorrupted) {
    const std::string config = dir.database("config.db"), work = dir.file("work.db");
    ASSERT_TRUE(MeridianNew::startup(config, work, 0).ok());
    const int modelID = storeModel("Plan")._ID;
    ASSERT_TRUE(MeridianNew::shutdown().ok());
    ASSERT_TRUE(stallFolderInserts(config, 2));

    // The first process upgrades and holds the model while its folder copy waits.
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        ResultMsg rm = MeridianNew::startup(config, dir.file("work1.db"), 0);
        M_EntityModelDAO* model = nullptr;
        if (rm.ok()) rm = M_EntityModelDAO::FindByID(modelID, model);
        M_EntityModelDAO* upgraded = nullptr;
        if (rm.ok() && model != nullptr) rm = model->upgradeNewVersion(upgraded);
        delete upgraded;
        delete model;
        const bool stopped = MeridianNew::shutdown().ok();
        _exit(rm.ok() && stopped ? 0 : 1);
    }
    if (!waitForStall(config, [first] { return running(first); })) {
        int status = -1;
        reap(first, Seconds(0), status);
        FAIL() << "the first writer ended or stalled before its folder insert";
    }
    ASSERT_TRUE(MeridianNew::startup(config, work, 0).ok());
    MeridianNew::getCurrMRDConfigIDM()->getPSession()->setBusyTimeout(200);
    M_EntityModelDAO* model = nullptr;
    ASSERT_TRUE(M_EntityModelDAO::FindByID(modelID, model).ok() && model != nullptr);
    std::unique_ptr<M_EntityModelDAO> second(model);
    M_EntityModelDAO* upgraded = nullptr;
    ResultMsg rm = second->upgradeNewVersion(upgraded);
    delete upgraded;
    EXPECT_NE(rm.rCode, RUN_SUCCESS);
    EXPECT_NE(rm.rMsg.find("请稍后重试"), std::string::npos) << utf8(rm.rMsg);

    int status = -1;
    ASSERT_TRUE(reap(first, Seconds(300), status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // One new version, whole; the retry finds version 1 locked.
    EXPECT_EQ(storedModels(config), "Plan:1,Plan:2");
    EXPECT_EQ(rawScalar(config, "SELECT count(*) FROM \"T_M_Folder\" WHERE \"Name\" = 'stall'"),
              "2");
    ASSERT_TRUE(M_EntityModelDAO::FindByID(modelID, model).ok() && model != nullptr);
    second.reset(model);
    EXPECT_FALSE(second->upgradeNewVersion(upgraded).ok());
    delete upgraded;
    EXPECT_EQ(storedModels(config), "Plan:1,Plan:2");
}

}  // namespace
}  // namespace arxtest
