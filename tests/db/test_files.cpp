// The embedded database holds buyers' names, telephones and addresses: its file and the files
// SQLite keeps beside it are the owner's alone, whatever the umask, and a database that other
// users could read is narrowed when it is opened.
#include "platform/db/UniQuery.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>

namespace {

struct Umask {
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

// The permission bits of a file in octal ("0600"), "none" when there is no file.
std::string modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return "none";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(st.st_mode & 07777));
    return text;
}

db::ConnectionParams sqlite(const QString &file)
{
    db::ConnectionParams p;
    p.kind = QStringLiteral("QSQLITE");
    p.database = file;
    return p;
}

void storeBuyer(db::TUniConnection &conn)
{
    conn.ExecDirect(QStringLiteral("CREATE TABLE IF NOT EXISTS t_buyer (name TEXT, mobile TEXT)"));
    conn.ExecDirect(QStringLiteral("INSERT INTO t_buyer VALUES ('林小桥', '13812345678')"));
}

} // namespace

TEST(SqliteFiles, NewDatabaseIsTheOwnersAloneWhateverTheUmask)
{
    for (const mode_t mask : {mode_t(022), mode_t(0), mode_t(077), mode_t(0277)}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("vuziv.db"));
        const Umask umask(mask);
        db::TUniConnection conn;
        conn.Open(sqlite(file));
        storeBuyer(conn);
        for (const char *suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(file + QLatin1String(suffix)), "0600") << suffix;

        // Without a write-ahead log, the rollback journal of a transaction follows the file.
        conn.ExecDirect(QStringLiteral("PRAGMA journal_mode=DELETE"));
        conn.StartTransaction();
        storeBuyer(conn);
        EXPECT_EQ(modeOf(file + QStringLiteral("-journal")), "0600");
        conn.Rollback();
    }
}

TEST(SqliteFiles, DatabaseOthersCouldReadIsNarrowedWithTheFilesBesideIt)
{
    const Umask umask(022);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("vuziv.db"));
    // An older database, open in another program: the write-ahead log and its index are there.
    db::TUniConnection other;
    other.Open(sqlite(file));
    storeBuyer(other);
    for (const char *suffix : {"", "-wal", "-shm"})
        ASSERT_EQ(::chmod(QFile::encodeName(file + QLatin1String(suffix)).constData(), 0644), 0) << suffix;

    db::TUniConnection conn;
    conn.Open(sqlite(file));
    for (const char *suffix : {"", "-wal", "-shm"})
        EXPECT_EQ(modeOf(file + QLatin1String(suffix)), "0600") << suffix;
    // The data stays readable to both.
    for (db::TUniConnection *c : {&conn, &other}) {
        db::TUniQuery q(c);
        q.SetSQL(QStringLiteral("select name from t_buyer"));
        q.Open();
        EXPECT_EQ(q.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("林小桥"));
    }
}
