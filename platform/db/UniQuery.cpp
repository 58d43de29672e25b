#include "platform/db/UniQuery.h"
#include "platform/db/ChineseOrder.h"
#include "platform/db/RecordFilter.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlDriver>
#include <QSqlResult>

#include <mysql.h>
#include <sqlite3.h>

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

DbError::DbError(const QString &message, bool retryable, bool connectionLost)
    : std::runtime_error(message.toStdString()), m_retryable(retryable), m_connectionLost(connectionLost)
{
}

namespace {
bool isLostCode(unsigned code)
{
    // 2006 gone away, 2013 lost during a statement, 2055 lost (system error), 4031 dropped for
    // being idle, 1927 killed, 1053 the server shutting down.
    return code == 2006 || code == 2013 || code == 2055 || code == 4031 || code == 1927 || code == 1053;
}
} // namespace

bool IsConnectionLost(const QSqlError &error)
{
    if (!error.isValid())
        return false;
    bool ok = false;
    const int n = error.nativeErrorCode().toInt(&ok);
    if (ok)
        return isLostCode(unsigned(n));
    // The Qt driver's own words when its connection is no longer open carry no code.
    return error.type() == QSqlError::ConnectionError && error.nativeErrorCode().isEmpty();
}

bool IsLockConflict(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    // MariaDB: 1213 deadlock, 1205 lock wait timeout. SQLite: 5 busy, 6 locked (extended codes
    // keep the primary code in their low byte).
    bool ok = false;
    const int n = code.toInt(&ok);
    if (!ok)
        return false;
    if (n == 1213 || n == 1205)
        return true;
    const int primary = n & 0xff;
    return n < 1000 && (primary == 5 || primary == 6);
}

DbError StatementError(const QSqlError &error, const QString &sql)
{
    const bool lost = IsConnectionLost(error);
    return DbError(error.text() + QStringLiteral(" [") + sql + QStringLiteral("]"), IsLockConflict(error), lost);
}

namespace {
// Units a text literal cannot carry back unchanged on both databases.
bool needsCare(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\'' || c.isSurrogate() || u == 0 || u == 0xFEFF || u == 0xFFFE || u == 0xFFFF;
}
} // namespace

QString QuotedStr(const QString &text)
{
    // Most values hold nothing to change: one copy instead of a character at a time (bulk
    // downloads quote hundreds of thousands of them).
    bool plain = true;
    for (const QChar c : text)
        if (needsCare(c)) {
            plain = false;
            break;
        }
    if (plain)
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'')) {
            out += QLatin1Char('\'');
        } else if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        } else if (c.isSurrogate() || c.isNull() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
            // SQLite reads the statement as UTF-16 and takes the unit after a high surrogate as
            // its pair, even when that unit is the closing quote; a NUL ends its statement; the
            // noncharacters U+FFFE and U+FFFF come back from SQLite as U+FFFD.
            out += QChar(QChar::ReplacementCharacter);
            continue;
        } else if (c.unicode() == 0xFEFF) {
            // The MariaDB driver decodes every value as UTF-8 text that may open with a byte
            // order mark and drops a leading U+FEFF. U+2060 is the same invisible no-break.
            out += QChar(0x2060);
            continue;
        }
        out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

// ---------------------------------------------------------------------------------------------
// Connection

namespace {

// A SQLite database holds the buyers' names, telephones and addresses: its files are for their
// owner alone, whatever the umask. SQLite makes a new database file 0644 but gives the -wal, -shm
// and -journal files it creates the database file's own mode, so the database file is made (or
// narrowed to) owner-only before SQLite opens it; companions that are there already (left by an
// older build, or open in another process) are narrowed once it has opened them.
const char *const kSqliteCompanions[] = {"-wal", "-shm", "-journal"};

void narrowToOwner(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::chmod(name.constData(), st.st_mode & 0700);
}

void makeOwnerOnly(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {   // there already (or its folder missing: SQLite reports that when it opens)
        narrowToOwner(path);
        return;
    }
    ::fchmod(fd, 0600);   // the umask may have taken the owner's rights; an empty file is a database
    ::close(fd);
}

} // namespace

namespace {
std::atomic<long long> g_reconnects{0};
}

long long TUniConnection::Reconnects() { return g_reconnects.load(); }

TUniConnection::TUniConnection()
{
    static QAtomicInt counter;
    m_name = QStringLiteral("vuz_conn_%1").arg(counter.fetchAndAddRelaxed(1));
}

namespace {

// The GBK code of a character (0xFFFF: none; below 0x100: one byte), looked up once per thread
// and character.
quint16 gbkCode(char32_t c)
{
    constexpr quint16 kNone = 0xFFFF;
    if (c < 0x80)
        return quint16(c);
    if (c > 0xFFFF)
        return kNone;
    thread_local std::vector<quint16> cache(0x10000, 0);
    quint16 &code = cache[c];
    if (code)
        return code;
    struct Converter {
        iconv_t cd = iconv_open("GBK", "UTF-8");
        ~Converter()
        {
            if (cd != iconv_t(-1))
                iconv_close(cd);
        }
    };
    thread_local Converter conv;
    code = kNone;
    if (conv.cd == iconv_t(-1))
        return code;
    QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
    char buf[8];
    char *in = utf8.data();
    size_t inLeft = size_t(utf8.size());
    char *out = buf;
    size_t outLeft = sizeof buf;
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(conv.cd, &in, &inLeft, &out, &outLeft) != size_t(-1) && inLeft == 0) {
        const auto *b = reinterpret_cast<const unsigned char *>(buf);
        const size_t n = size_t(out - buf);
        if (n == 1)
            code = b[0];
        else if (n == 2)
            code = quint16(b[0] << 8 | b[1]);
    }
    return code;
}

// The key of a text in the Chinese order: its GBK codes, ASCII letters without case (as
// MariaDB's gbk_chinese_ci); a character GBK lacks counts as "?", as it does there.
void gbkKey(const void *text, int bytes, std::vector<quint16> &key)
{
    key.clear();
    const QString s = QString::fromUtf8(static_cast<const char *>(text), bytes);
    for (const char32_t c : s.toUcs4()) {
        quint16 code = gbkCode(c);
        if (code == 0xFFFF)
            code = '?';
        else if (code >= 'a' && code <= 'z')
            code = quint16(code - 'a' + 'A');
        key.push_back(code);
    }
}

int compareChinese(void *, int aBytes, const void *a, int bBytes, const void *b)
{
    thread_local std::vector<quint16> ka, kb;
    gbkKey(a, aBytes, ka);
    gbkKey(b, bBytes, kb);
    const bool less = std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end());
    if (less)
        return -1;
    return std::lexicographical_compare(kb.begin(), kb.end(), ka.begin(), ka.end()) ? 1 : 0;
}

} // namespace

QString ChineseOrder(const QString &column, bool sqlite)
{
    return sqlite ? column + QStringLiteral(" collate GBK") : QStringLiteral("convert(") + column + QStringLiteral(" using gbk)");
}

TUniConnection::~TUniConnection()
{
    Close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void TUniConnection::Open(const ConnectionParams &params)
{
    Close();
    // SQLite opens whatever the path names: a device fails later with "disk I/O error" and
    // leaves "<device>-journal" beside it. Only a regular file, or a path to make one, is a
    // database file (":memory:" and "" are SQLite's own databases in memory).
    if (params.kind == QLatin1String("QSQLITE") && !params.database.isEmpty() && params.database != QLatin1String(":memory:")) {
        const QFileInfo file(params.database);
        if (file.exists() && !file.isFile())
            throw DbError(QStringLiteral("Cannot open the database %1: it is not a regular file.").arg(params.database));
        makeOwnerOnly(params.database);
    }
    m_params = params;
    m_db = QSqlDatabase::addDatabase(params.kind, m_name);
    if (!m_db.isValid())
        throw DbError(QStringLiteral("The database driver %1 is not available.").arg(params.kind));
    m_db.setDatabaseName(params.database);
    if (params.kind == QLatin1String("QSQLITE")) {
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
        m_db.setHostName(params.host);
        m_db.setPort(params.port);
        m_db.setUserName(params.user);
        m_db.setPassword(params.password);
        QString opts = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10");
        if (!params.socket.isEmpty())
            opts += QStringLiteral(";UNIX_SOCKET=") + params.socket;
        m_db.setConnectOptions(opts);
    }
    if (!m_db.open()) {
        const QString err = m_db.lastError().text();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw DbError(QStringLiteral("Cannot open the database %1: %2").arg(params.database, err));
    }
    m_reopenable = true;
    if (IsSQLite()) {
        // The Chinese order of names (ChineseOrder), the same as MariaDB's gbk order.
        const QVariant handle = m_db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
            if (sqlite3 *h = *static_cast<sqlite3 *const *>(handle.constData()))
                sqlite3_create_collation_v2(h, "GBK", SQLITE_UTF8, nullptr, compareChinese, nullptr);
        }
        ExecDirect(QStringLiteral("PRAGMA journal_mode=WAL"));
        ExecDirect(QStringLiteral("PRAGMA synchronous=NORMAL"));
        if (!params.database.isEmpty() && params.database != QLatin1String(":memory:"))
            for (const char *suffix : kSqliteCompanions)
                narrowToOwner(params.database + QLatin1String(suffix));
    } else {
        applySession();
    }
}

void TUniConnection::applySession()
{
    // Doubled quotes are then the complete escape of a text literal. Strict: a text longer than
    // its column, or a value the column cannot hold, is an error instead of being cut.
    ExecDirect(QStringLiteral("SET NAMES utf8mb4"));
    ExecDirect(QStringLiteral("SET SESSION sql_mode='STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES,NO_ENGINE_SUBSTITUTION'"));
}

// ---------------------------------------------------------------------------------------------
// A connection the server dropped
//
// MariaDB drops a client that stayed idle longer than its wait_timeout (8 hours unless set),
// one killed from another session, and every client when it restarts; a workbench open all day
// meets all three. The connection is opened again under one rule, decided here and nowhere else:
//   - found dropped before a statement is sent (the server's end of the socket has closed, or
//     the last command already lost it): opened again and the statement sent on the new one,
//     unless a transaction was open, which the server has rolled back: then the unit fails,
//     retryable, and db::RunGuarded runs it again whole on the new connection;
//   - lost while a statement ran: a read outside a transaction is run again on a new connection;
//     a write outside a transaction may have landed, and is not run again: the caller is told
//     that it cannot be known; inside a transaction, as above;
//   - lost while committing: the commit may have landed; nothing runs again, the caller is told.
// SQLite has no connection to lose: nothing of this applies there.

bool TUniConnection::serverGone() const
{
    if (!m_db.isOpen())
        return true;
    const QVariant handle = m_db.driver()->handle();
    // Qt names the handle's type by the struct behind the MYSQL typedef.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0))
        return false;
    MYSQL *mysql = *static_cast<MYSQL *const *>(handle.constData());
    if (!mysql || isLostCode(mysql_errno(mysql)))
        return true;
    const my_socket fd = mysql_get_socket(mysql);
    if (fd == MARIADB_INVALID_SOCKET)
        return true;
    // Between statements the server owes this client nothing: whatever can be read now (the end
    // of the stream, or the error packet it sent before closing) is its goodbye. No round trip.
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0;
}

void TUniConnection::reopen(const QString &why)
{
    const auto pending = m_pending;
    for (TUniQuery *q : pending)
        q->dropCursor();
    m_db.close();
    m_inTransaction = false;
    if (!m_db.open()) {
        const QString err = m_db.lastError().text();
        m_db.close();
        throw DbError(QStringLiteral("与数据库的连接已断开，重新连接没有成功，请稍后再试。\n(%1)").arg(err), false, true);
    }
    applySession();
    ++m_session;
    ++g_reconnects;
    const QString line = QStringLiteral("数据库连接已断开(%1)，已重新连接 %2:%3/%4")
                             .arg(why, m_params.socket.isEmpty() ? m_params.host : m_params.socket)
                             .arg(m_params.port)
                             .arg(m_params.database);
    if (m_log)
        m_log(line);
    else
        qInfo("%s", qUtf8Printable(line));
}

void TUniConnection::lost(const DbError &error, bool inTransaction, bool mayHaveRun)
{
    if (mayHaveRun)
        throw DbError(QStringLiteral("保存时与数据库的连接断开，无法确认这次保存是否已完成，请刷新后查看。\n(") + error.message()
                          + QLatin1Char(')'),
                      false, true);
    QString text = QStringLiteral("与数据库的连接已断开，这一步的改动已全部撤销。\n(") + error.message() + QLatin1Char(')');
    if (inTransaction) {
        // The server rolled the transaction back with the connection: the unit's guard must not
        // commit what is left, and the unit may be run again from its start.
        MarkTransactionFailed(text, true);
        m_inTransaction = false;
    }
    throw DbError(text, true, true);
}

QSqlDatabase &TUniConnection::Database()
{
    // After a lock conflict or a lost connection inside a guarded transaction the server may
    // already have rolled the transaction back; a further statement would run on its own and
    // commit at once. The unit of work stops here instead and its guard hands the failure on, so
    // that it can be run again.
    if (m_guardDepth > 0 && m_failureRetryable)
        throw DbError(QStringLiteral("The transaction failed and was abandoned: ") + m_failure, true, false);
    FinishPendingFetches();
    return liveConnection();
}

QSqlDatabase &TUniConnection::liveConnection()
{
    if (m_reopenable && !IsSQLite() && serverGone()) {
        if (m_inTransaction)
            lost(DbError(QStringLiteral("the server closed the connection while the transaction was open"), true, true), true, false);
        reopen(QStringLiteral("数据库已关闭这个连接"));
    }
    return m_db;
}

void TUniConnection::Run(Statement kind, const std::function<void(QSqlDatabase &)> &run, const QString &selectSql)
{
    auto take = [&]() -> QSqlDatabase & {
        return kind == Statement::Read && !selectSql.isEmpty() ? DatabaseForSelect(selectSql) : Database();
    };
    QSqlDatabase &db = take();
    const bool inTransaction = m_inTransaction;
    try {
        run(db);
        return;
    } catch (const DbError &e) {
        if (!e.ConnectionLost() || IsSQLite() || !m_reopenable)
            throw;
        if (inTransaction)
            lost(e, true, false);
        if (kind == Statement::Write)
            lost(e, false, true);
        reopen(QStringLiteral("读取时断开"));
    }
    run(take());   // a second loss is raised as it comes
}

QSqlDatabase &TUniConnection::DatabaseForSelect(const QString &sql)
{
    const QStringView text = QStringView(sql).trimmed();
    const bool select = text.startsWith(QLatin1String("select"), Qt::CaseInsensitive) && text.size() > 6 && text[6].isSpace()
                        && !text.contains(QLatin1Char(';'));
    if (!select || (m_guardDepth > 0 && m_failureRetryable))
        return Database();
    return liveConnection();
}

void TUniConnection::FinishPendingFetches()
{
    // Finishing one may not add another, but copy: each removes itself from the list.
    const auto pending = m_pending;
    for (TUniQuery *q : pending)
        q->finishFetch();
}

void TUniConnection::Close()
{
    m_reopenable = false;
    FinishPendingFetches();
    if (m_db.isValid() && m_db.isOpen()) {
        if (m_inTransaction)
            m_db.rollback();
        m_db.close();
    }
    m_inTransaction = false;
}

bool TUniConnection::Connected() const { return m_db.isValid() && (m_db.isOpen() || m_reopenable); }

bool TUniConnection::IsSQLite() const { return m_params.kind == QLatin1String("QSQLITE"); }

void TUniConnection::StartTransaction()
{
    if (!Connected() && !m_reopenable)
        throw DbError(QStringLiteral("The database is not connected."));
    QSqlDatabase &db = Database();   // a connection dropped meanwhile is opened again first
    if (!db.transaction()) {
        const QSqlError err = db.lastError();
        const DbError e(QStringLiteral("Cannot start a transaction: ") + err.text(), false, IsConnectionLost(err));
        if (e.ConnectionLost() && !IsSQLite())
            lost(e, false, false);   // nothing began: the unit may run again whole
        throw e;
    }
    m_inTransaction = true;
}

void TUniConnection::StartWriteTransaction()
{
    if (!IsSQLite())
        return StartTransaction();
    if (!Connected())
        throw DbError(QStringLiteral("The database is not connected."));
    FinishPendingFetches();
    ExecDirect(QStringLiteral("BEGIN IMMEDIATE"));
    m_inTransaction = true;
}

void TUniConnection::Commit()
{
    FinishPendingFetches();
    // A connection dropped before the commit is sent took the transaction with it: nothing
    // landed, and the unit may run again whole.
    if (m_reopenable && !IsSQLite() && serverGone())
        lost(DbError(QStringLiteral("the server closed the connection before the commit"), true, true), true, false);
    // A commit that fails leaves the transaction open on the server side: roll it back so that
    // the connection is in the state InTransaction() reports.
    if (!m_db.commit()) {
        const QSqlError err = m_db.lastError();
        m_db.rollback();
        m_inTransaction = false;
        const DbError e(QStringLiteral("Cannot commit: ") + err.text(), IsLockConflict(err), IsConnectionLost(err));
        if (e.ConnectionLost() && !IsSQLite())
            lost(e, false, true);   // the commit may have landed
        throw e;
    }
    m_inTransaction = false;
}

void TUniConnection::Rollback()
{
    FinishPendingFetches();
    m_inTransaction = false;
    if (m_db.isValid() && m_db.isOpen())
        m_db.rollback();
}

void TUniConnection::MarkTransactionFailed(const QString &why, bool retryable)
{
    if (m_guardDepth <= 0)
        return;
    if (m_failure.isNull())
        m_failure = why.isNull() ? QStringLiteral("") : why;
    // A lock conflict anywhere in the unit makes running it again worth while: MariaDB has
    // rolled back a deadlocked transaction whole, whatever the unit did about the error.
    m_failureRetryable = m_failureRetryable || retryable;
}

void TUniConnection::ExecDirect(const QString &sql)
{
    Run(Statement::Write, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw StatementError(q.lastError(), sql);
    });
}

// ---------------------------------------------------------------------------------------------
// Loose numbers

double LooseFloat(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

qlonglong LooseInteger(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return v.toLongLong();
    default:
        break;
    }
    const QString s = v.typeId() == QMetaType::QString ? v.toString().trimmed() : v.toString();
    const qlonglong i = s.toLongLong(&ok);
    if (ok)
        return i;
    // Decimal columns arrive as texts such as "2.0000": a number text counts, cut toward zero.
    const double d = s.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return 0;
    constexpr double lo = double(std::numeric_limits<qlonglong>::min());
    constexpr double hi = 9223372036854774784.0;   // the largest double below 2^63
    return qlonglong(std::clamp(std::trunc(d), lo, hi));
}

int LooseInt(const QVariant &v)
{
    const qlonglong i = LooseInteger(v);
    return int(std::clamp<qlonglong>(i, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// ---------------------------------------------------------------------------------------------
// Field

QString TField::FieldName() const { return m_q->m_fieldNames.value(m_index); }

QVariant TField::Value() const { return m_q->Value(m_index); }

bool TField::IsNull() const
{
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

QString TField::AsString() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double:
        // Fifteen significant digits: whole numbers read as integers, and a decimal amount
        // shows without the binary noise of its last bits (0.1 + 0.2 reads 0.3).
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

int TField::AsInteger() const { return LooseInt(Value()); }

qlonglong TField::AsLargeInt() const { return LooseInteger(Value()); }

double TField::AsFloat() const { return LooseFloat(Value()); }

QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    const QString s = v.toString().trimmed();
    for (const char *fmt : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(fmt));
        if (dt.isValid())
            return dt;
    }
    return {};
}

void TField::SetValue(const QVariant &v) { m_q->SetValue(m_index, v); }

// ---------------------------------------------------------------------------------------------
// Query: opening, fetching, closing

TUniQuery::TUniQuery(TUniConnection *connection) : m_conn(connection) {}

TUniQuery::~TUniQuery() { dropCursor(); }

void TUniQuery::SetConnection(TUniConnection *connection)
{
    if (connection == m_conn)
        return;
    if (m_active)
        Close();
    m_conn = connection;
}

void TUniQuery::SetSQL(const QString &sql)
{
    if (m_active)
        Close();
    m_sql = sql;
}

void TUniQuery::requireConnection() const
{
    if (!m_conn || !m_conn->Connected())
        throw DbError(QStringLiteral("The query has no open connection."));
}

void TUniQuery::requireActive() const
{
    if (!m_active)
        throw DbError(QStringLiteral("The dataset is closed."));
}

std::unique_ptr<QSqlQuery> TUniQuery::runSelect(const QString &sql)
{
    if (sql.trimmed().isEmpty())
        throw DbError(QStringLiteral("The query has no SQL text."));
    std::unique_ptr<QSqlQuery> q;
    m_conn->Run(
        TUniConnection::Statement::Read,
        [&](QSqlDatabase &db) {
            q = std::make_unique<QSqlQuery>(db);
            q->setForwardOnly(true);
            if (!q->exec(sql))
                throw StatementError(q->lastError(), sql);
        },
        sql);
    if (!q->isSelect())
        throw DbError(QStringLiteral("The statement returns no rows [") + sql + QStringLiteral("]"));
    return q;
}

void TUniQuery::Open()
{
    requireConnection();
    // The reset that ends the opening tells listeners of the old rows' end as well.
    const bool wasActive = m_active;
    if (m_active)
        closeData();
    std::unique_ptr<QSqlQuery> q;
    try {
        q = runSelect(m_sql);
    } catch (...) {
        if (wasActive)
            notify(DataSetChange::Reset);
        throw;
    }
    takeResult(std::move(q));
}

void TUniQuery::Replace(const QString &sql)
{
    if (!m_active) {
        SetSQL(sql);
        Open();
        return;
    }
    requireConnection();
    if (m_state != DataSetState::Browse)
        Cancel();
    dropCursor();   // the old result's unread rows are not waited for
    std::unique_ptr<QSqlQuery> q = runSelect(sql);   // on failure the rows stay as they are
    closeData();
    m_sql = sql;
    takeResult(std::move(q));
}

void TUniQuery::takeResult(std::unique_ptr<QSqlQuery> q)
{
    const QSqlRecord rec = q->record();
    const int n = rec.count();
    m_fieldNames.clear();
    m_fieldIndex.clear();
    m_fields.clear();
    for (int i = 0; i < n; ++i) {
        m_fieldNames << rec.fieldName(i);
        m_fields.push_back(std::make_unique<TField>(this, i));
    }
    // Of duplicated names the first wins.
    for (int i = n - 1; i >= 0; --i)
        m_fieldIndex.insert(m_fieldNames[i].toLower(), i);

    m_rows = RowStore(n);
    m_visible.clear();
    m_cursor = std::move(q);
    m_sqliteStmt = nullptr;
    m_conn->m_pending.push_back(this);
    // Listeners hear of the new result once, by the reset below, not of these first rows.
    if (m_fetchRows > 0) {
        FetchMore(m_fetchRows);
        fetchUpTo(0);
    } else {
        FetchAll();
    }
    m_active = true;
    m_state = DataSetState::Browse;
    m_pos = m_visible.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_visible.isEmpty();
    notify(DataSetChange::Reset, m_refreshing ? 1 : 0);
    fireAfterScroll();
}

namespace {

// The SQLite statement behind a forward-only QtSql cursor, when the dataset may read it itself.
// QtSql turns every cell into a QVariant and copies it twice before the dataset packs it; read
// straight from the statement, a cell goes from SQLite's own buffer into the row store. The values
// are those QtSql hands out (its SQLite driver: integer as qlonglong, real as double, text as
// QString, blob as QByteArray, null as a null QString), so nothing reads back differently.
sqlite3_stmt *directStatement(const QSqlQuery &q)
{
    if (!q.driver() || q.driver()->dbmsType() != QSqlDriver::SQLite
        || q.numericalPrecisionPolicy() != QSql::LowPrecisionDouble)
        return nullptr;
    const QVariant h = q.result()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(h.constData());
}

bool plainAscii(const unsigned char *p, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ULL)
            return false;
    }
    for (; i < n; ++i)
        if (p[i] & 0x80)
            return false;
    return true;
}

void packSqliteRow(sqlite3_stmt *stmt, int columns, RowStore &rows)
{
    rows.beginRow();
    for (int i = 0; i < columns; ++i) {
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            rows.addInt64(sqlite3_column_int64(stmt, i));
            break;
        case SQLITE_FLOAT:
            rows.addDouble(sqlite3_column_double(stmt, i));
            break;
        case SQLITE_NULL:
            rows.addNull(QMetaType::QString);
            break;
        case SQLITE_BLOB:
            rows.addBytes(static_cast<const char *>(sqlite3_column_blob(stmt, i)), size_t(sqlite3_column_bytes(stmt, i)));
            break;
        default: {
            // Codes, dates and numbers as text are ASCII: their UTF-8 bytes are their Latin-1
            // characters. Anything else goes through SQLite's own UTF-16 conversion, as QtSql's does.
            const unsigned char *utf8 = sqlite3_column_text(stmt, i);
            const size_t n = size_t(sqlite3_column_bytes(stmt, i));
            if (utf8 && plainAscii(utf8, n)) {
                rows.addAscii(reinterpret_cast<const char *>(utf8), n);
            } else {
                const void *utf16 = sqlite3_column_text16(stmt, i);
                rows.addUtf16(static_cast<const char16_t *>(utf16), size_t(sqlite3_column_bytes16(stmt, i)) / 2);
            }
            break;
        }
        }
    }
}

} // namespace

int TUniQuery::FetchMore(int rows)
{
    if (!m_cursor || rows <= 0)
        return 0;
    const int visibleBefore = m_visible.size();
    const int n = m_fieldNames.size();
    const bool filter = m_filtered && m_filterTree;
    auto stmt = static_cast<sqlite3_stmt *>(m_sqliteStmt);
    int read = 0;
    while (read < rows) {
        int row;
        if (stmt) {
            const int rc = sqlite3_step(stmt);
            if (rc != SQLITE_ROW) {
                QSqlError err;
                if (rc != SQLITE_DONE) {
                    sqlite3 *db = sqlite3_db_handle(stmt);
                    err = QSqlError(QStringLiteral("Unable to fetch row"),
                                    QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(db))), QSqlError::ConnectionError,
                                    QString::number(sqlite3_extended_errcode(db)));
                }
                sqlite3_reset(stmt);
                dropCursor();
                if (err.isValid())
                    throw StatementError(err, m_sql);
                break;
            }
            packSqliteRow(stmt, n, m_rows);
            row = m_rows.finishRow();
        } else {
            if (!m_cursor->next()) {
                const QSqlError err = m_cursor->lastError();
                dropCursor();
                if (err.isValid() && err.type() != QSqlError::NoError)
                    throw StatementError(err, m_sql);
                break;
            }
            m_rows.beginRow();
            for (int i = 0; i < n; ++i)
                m_rows.addValue(m_cursor->value(i));
            row = m_rows.finishRow();
            // QtSql has stepped the SQLite statement once while executing it and handed that row
            // out above; the statement stands on it, and the rows after it are read directly.
            if (m_rows.rowCount() == 1)
                m_sqliteStmt = stmt = directStatement(*m_cursor);
        }
        if (!filter || matchesFilter(row))
            m_visible.push_back(row);
        ++read;
    }
    const int added = m_visible.size() - visibleBefore;
    if (added > 0 && m_active)
        notify(DataSetChange::RowsInserted, visibleBefore, m_visible.size() - 1);
    return added;
}

void TUniQuery::FetchAll()
{
    while (m_cursor)
        FetchMore(1 << 16);
}

void TUniQuery::finishFetch()
{
    if (m_cursor)
        FetchAll();
}

void TUniQuery::dropCursor()
{
    if (!m_cursor)
        return;
    m_cursor.reset();
    m_sqliteStmt = nullptr;
    if (m_conn)
        m_conn->m_pending.removeAll(this);
}

bool TUniQuery::fetchUpTo(int visiblePos)
{
    while (visiblePos >= m_visible.size() && m_cursor)
        FetchMore(std::max(m_fetchRows, 500));
    return visiblePos < m_visible.size();
}

int TUniQuery::Execute()
{
    requireConnection();
    if (m_active)
        Close();
    int affected = 0;
    m_conn->Run(TUniConnection::Statement::Write, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!q.exec(m_sql))
            throw StatementError(q.lastError(), m_sql);
        affected = q.numRowsAffected();
    });
    return affected;
}

void TUniQuery::Close()
{
    const bool was = m_active;
    closeData();
    if (was)
        notify(DataSetChange::Reset);
}

void TUniQuery::closeData()
{
    dropCursor();
    m_active = false;
    m_state = DataSetState::Inactive;
    m_rows = RowStore();
    m_visible.clear();
    m_pos = -1;
    m_eof = m_bof = true;
    m_editRow = -1;
}

void TUniQuery::Refresh()
{
    requireActive();
    if (m_state != DataSetState::Browse)
        Post();
    const int fid = fieldIndex(QStringLiteral("FID"));
    QVariant key;
    const int oldPos = m_pos;
    if (fid >= 0 && m_pos >= 0)
        key = Value(fid);
    {
        // Reopen without telling the after-scroll handler about the intermediate first record.
        const bool was = m_afterScrollEnabled;
        m_afterScrollEnabled = false;
        m_refreshing = true;
        try {
            Open();
        } catch (...) {
            m_afterScrollEnabled = was;
            m_refreshing = false;
            throw;
        }
        m_afterScrollEnabled = was;
        m_refreshing = false;
    }
    const int fidNow = fieldIndex(QStringLiteral("FID"));
    int found = -1;
    if (key.isValid() && !key.isNull() && fidNow >= 0) {
        for (int i = 0; found < 0 && fetchUpTo(i); ++i)
            if (storedValue(m_visible[i], fidNow) == key)
                found = i;
    }
    if (found >= 0)
        m_pos = found;
    else if (oldPos >= 0 && !m_visible.isEmpty())
        m_pos = fetchUpTo(oldPos) ? oldPos : int(m_visible.size()) - 1;
    m_eof = m_visible.isEmpty();
    m_bof = m_pos <= 0;
    notify(DataSetChange::Scrolled, m_pos);
    fireAfterScroll();
}

// ---------------------------------------------------------------------------------------------
// Navigation

int TUniQuery::RecordCount() const
{
    if (!m_active)
        return 0;
    const_cast<TUniQuery *>(this)->FetchAll();
    return m_visible.size();
}

bool TUniQuery::IsEmpty() const
{
    if (!m_active)
        return true;
    return !const_cast<TUniQuery *>(this)->fetchUpTo(0);
}

void TUniQuery::moveTo(int visiblePos)
{
    if (m_state != DataSetState::Browse && m_state != DataSetState::Inactive)
        Post();
    if (!fetchUpTo(0)) {
        m_pos = -1;
        m_eof = m_bof = true;
        notify(DataSetChange::Scrolled, -1);
        fireAfterScroll();
        return;
    }
    fetchUpTo(visiblePos);
    m_pos = std::clamp(visiblePos, 0, int(m_visible.size()) - 1);
    notify(DataSetChange::Scrolled, m_pos);
    fireAfterScroll();
}

void TUniQuery::First()
{
    requireActive();
    moveTo(0);
    m_bof = true;
    m_eof = m_visible.isEmpty();
}

void TUniQuery::Last()
{
    requireActive();
    FetchAll();
    moveTo(m_visible.size() - 1);
    m_eof = true;
    m_bof = m_visible.isEmpty();
}

void TUniQuery::Next()
{
    requireActive();
    if (!fetchUpTo(m_pos + 1)) {
        if (m_state != DataSetState::Browse)
            Post();
        m_eof = true;
        return;
    }
    moveTo(m_pos + 1);
    m_bof = false;
    m_eof = false;
}

void TUniQuery::Prior()
{
    requireActive();
    if (m_pos <= 0) {
        m_bof = true;
        return;
    }
    moveTo(m_pos - 1);
    m_bof = false;
    m_eof = false;
}

bool TUniQuery::Eof() const { return !m_active || m_eof; }

bool TUniQuery::Bof() const { return !m_active || m_bof; }

int TUniQuery::RecNo() const { return m_pos < 0 ? 0 : m_pos + 1; }

void TUniQuery::SetRecNo(int recNo)
{
    requireActive();
    moveTo(recNo - 1);
    m_bof = m_pos <= 0;
    m_eof = m_visible.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Fields and values

int TUniQuery::fieldIndex(const QString &name) const
{
    return m_fieldIndex.value(name.toLower(), -1);
}

TField *TUniQuery::FindField(const QString &name)
{
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : m_fields[i].get();
}

TField &TUniQuery::FieldByName(const QString &name)
{
    TField *f = FindField(name);
    if (!f)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    return *f;
}

TField &TUniQuery::Fields(int index)
{
    if (index < 0 || index >= int(m_fields.size()))
        throw DbError(QStringLiteral("Field index %1 out of range").arg(index));
    return *m_fields[index];
}

QVariant TUniQuery::Value(int fieldIndex) const
{
    if (!m_active || fieldIndex < 0 || fieldIndex >= m_fieldNames.size())
        return {};
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_editBuffer.value(fieldIndex);
    if (m_pos < 0 || m_pos >= m_visible.size())
        return {};
    return storedValue(m_visible[m_pos], fieldIndex);
}

void TUniQuery::SetValue(int fieldIndex, const QVariant &v)
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DbError(QStringLiteral("The dataset is not in edit or insert mode."));
    if (fieldIndex < 0 || fieldIndex >= m_fieldNames.size())
        throw DbError(QStringLiteral("Field index %1 out of range").arg(fieldIndex));
    m_editBuffer[fieldIndex] = v;
    m_modified[fieldIndex] = true;
    if (m_state == DataSetState::Edit)
        notify(DataSetChange::RowsChanged, m_pos, m_pos);
}

// ---------------------------------------------------------------------------------------------
// Writing

QString TUniQuery::UpdateTable() const
{
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+`?([A-Za-z0-9_]+)`?"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = from.match(m_sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

void TUniQuery::Append()
{
    requireActive();
    if (m_state != DataSetState::Browse)
        Post();
    // The new record goes after the last one: every row must be there first.
    FetchAll();
    m_editBuffer = QVector<QVariant>(m_fieldNames.size());
    m_modified = QVector<bool>(m_fieldNames.size(), false);
    m_editRow = -1;
    m_state = DataSetState::Insert;
}

void TUniQuery::Edit()
{
    requireActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_pos < 0)
        throw DbError(QStringLiteral("There is no current record to edit."));
    m_editRow = m_visible[m_pos];
    m_editBuffer = m_rows.row(m_editRow);
    m_modified = QVector<bool>(m_fieldNames.size(), false);
    m_state = DataSetState::Edit;
}

void TUniQuery::Cancel()
{
    const bool edited = m_state == DataSetState::Edit;
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        m_state = DataSetState::Browse;
    m_editBuffer.clear();
    m_modified.clear();
    m_editRow = -1;
    if (edited && m_pos >= 0)
        notify(DataSetChange::RowsChanged, m_pos, m_pos);
}

void TUniQuery::Post()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    requireConnection();
    const QString table = UpdateTable();
    if (table.isEmpty())
        throw DbError(QStringLiteral("Cannot tell which table to write [") + m_sql + QStringLiteral("]"));
    const int fid = fieldIndex(QStringLiteral("FID"));
    // One bound statement, run under the connection's rule for a write.
    auto write = [&](const QString &sql, const QVariantList &values, QVariant *insertId) {
        m_conn->Run(TUniConnection::Statement::Write, [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            if (!q.prepare(sql))
                throw StatementError(q.lastError(), sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            if (!q.exec())
                throw StatementError(q.lastError(), sql);
            if (insertId)
                *insertId = q.lastInsertId();
        });
    };

    QStringList cols;
    QVariantList vals;
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        if (m_modified[i]) {
            cols << m_fieldNames[i];
            vals << m_editBuffer[i];
        }
    }

    if (m_state == DataSetState::Insert) {
        QString sql;
        if (cols.isEmpty()) {
            sql = m_conn->IsSQLite() ? QStringLiteral("insert into %1 default values").arg(table)
                                     : QStringLiteral("insert into %1 () values ()").arg(table);
        } else {
            QStringList marks;
            for (int i = 0; i < cols.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        }
        QVariant id;
        write(sql, vals, &id);
        if (fid >= 0 && (m_editBuffer[fid].isNull() || !m_editBuffer[fid].isValid())) {
            if (id.isValid())
                m_editBuffer[fid] = id;
        }
        const int row = m_rows.append(m_editBuffer);
        m_state = DataSetState::Browse;
        m_editBuffer.clear();
        m_modified.clear();
        m_editRow = -1;
        if (!m_filtered || matchesFilter(row)) {
            m_visible.push_back(row);
            m_pos = m_visible.size() - 1;
            m_eof = false;
            notify(DataSetChange::RowsInserted, m_pos, m_pos);
            notify(DataSetChange::Scrolled, m_pos);
        }
        return;
    }

    if (!cols.isEmpty()) {
        if (fid < 0)
            throw DbError(QStringLiteral("The dataset has no FID field to write by [") + m_sql + QStringLiteral("]"));
        QStringList sets;
        for (const QString &c : cols)
            sets << c + QStringLiteral("=?");
        const QString sql = QStringLiteral("update %1 set %2 where FID=?").arg(table, sets.join(QLatin1Char(',')));
        write(sql, vals + QVariantList{storedValue(m_editRow, fid)}, nullptr);
        m_rows.replace(m_editRow, m_editBuffer);
    }
    m_state = DataSetState::Browse;
    m_editBuffer.clear();
    m_modified.clear();
    m_editRow = -1;
    notify(DataSetChange::RowsChanged, m_pos, m_pos);
}

void TUniQuery::Delete()
{
    requireActive();
    requireConnection();
    if (m_state != DataSetState::Browse)
        Cancel();
    if (m_pos < 0)
        throw DbError(QStringLiteral("There is no current record to delete."));
    const int fid = fieldIndex(QStringLiteral("FID"));
    if (fid < 0)
        throw DbError(QStringLiteral("The dataset has no FID field to delete by."));
    const int row = m_visible[m_pos];
    const QString sql = QStringLiteral("delete from %1 where FID=?").arg(UpdateTable());
    m_conn->Run(TUniConnection::Statement::Write, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!q.prepare(sql))
            throw StatementError(q.lastError(), sql);
        q.addBindValue(storedValue(row, fid));
        if (!q.exec())
            throw StatementError(q.lastError(), sql);
    });
    // Keep row indexes (bookmarks) stable: the row stays in storage but leaves the view.
    const int removed = m_pos;
    m_visible.remove(m_pos);
    if (m_pos >= m_visible.size())
        m_pos = m_visible.size() - 1;
    m_eof = m_visible.isEmpty();
    notify(DataSetChange::RowsRemoved, removed, removed);
    notify(DataSetChange::Scrolled, m_pos);
    fireAfterScroll();
}

// ---------------------------------------------------------------------------------------------
// Filtering

void TUniQuery::SetFilter(const QString &filter)
{
    m_filterTree = RecordFilter::parse(filter);   // raises DbError on a malformed filter
    m_filterText = filter;
    if (m_filtered)
        refilter();
}

void TUniQuery::SetFiltered(bool on)
{
    if (on == m_filtered)
        return;
    m_filtered = on;
    refilter();
}

void TUniQuery::SetFilterCaseInsensitive(bool on)
{
    if (on == m_filterCaseInsensitive)
        return;
    m_filterCaseInsensitive = on;
    if (m_filtered)
        refilter();
}

void TUniQuery::refilter()
{
    if (!m_active)
        return;
    rebuildVisible();
    m_pos = m_visible.isEmpty() ? -1 : 0;
    if (m_pos < 0 && fetchUpTo(0))
        m_pos = 0;
    m_bof = true;
    m_eof = m_visible.isEmpty();
    notify(DataSetChange::Reset, m_refreshing ? 1 : 0);
    fireAfterScroll();
}

bool TUniQuery::matchesFilter(int row) const
{
    if (!m_filterTree)
        return true;
    return RecordFilter::matches(*m_filterTree, [&](const QString &name, bool *found) -> QVariant {
        const int i = fieldIndex(name);
        *found = i >= 0;
        return i >= 0 ? storedValue(row, i) : QVariant();
    }, m_filterCaseInsensitive);
}

void TUniQuery::rebuildVisible()
{
    m_visible.clear();
    m_visible.reserve(m_rows.rowCount());
    const bool filter = m_filtered && m_filterTree;
    for (int i = 0; i < m_rows.rowCount(); ++i) {
        if (!filter || matchesFilter(i))
            m_visible.push_back(i);
    }
}

// ---------------------------------------------------------------------------------------------
// Locate and bookmarks

bool TUniQuery::Locate(const QStringList &fields, const QVariantList &values, bool caseInsensitive, bool partialKey)
{
    requireActive();
    QVector<int> idx;
    for (const QString &f : fields) {
        const int i = fieldIndex(f);
        if (i < 0)
            throw DbError(QStringLiteral("Field '%1' not found").arg(f));
        idx << i;
    }
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int p = 0; fetchUpTo(p); ++p) {
        const int row = m_visible[p];
        bool all = true;
        for (int k = 0; k < idx.size() && all; ++k) {
            const QVariant have = storedValue(row, idx[k]);
            const QVariant want = values.value(k);
            if (want.isNull() || !want.isValid()) {
                all = have.isNull() || !have.isValid();
                continue;
            }
            const QString hs = have.toString();
            const QString ws = want.toString();
            all = partialKey ? hs.startsWith(ws, cs) : hs.compare(ws, cs) == 0;
        }
        if (all) {
            moveTo(p);
            m_bof = p == 0;
            m_eof = false;
            return true;
        }
    }
    return false;
}

bool TUniQuery::Locate(const QString &field, const QVariant &value, bool caseInsensitive, bool partialKey)
{
    return Locate(QStringList{field}, QVariantList{value}, caseInsensitive, partialKey);
}

TUniQuery::TBookmark TUniQuery::GetBookmark() const
{
    return (m_active && m_pos >= 0 && m_pos < m_visible.size()) ? m_visible[m_pos] : -1;
}

bool TUniQuery::BookmarkValid(TBookmark b) const { return BookmarkToRow(b) >= 0; }

int TUniQuery::BookmarkToRow(TBookmark b) const
{
    if (!m_active || b < 0)
        return -1;
    // Visible rows keep the order of the result, so the row of a bookmark is found by halving.
    const auto it = std::lower_bound(m_visible.begin(), m_visible.end(), b);
    return it != m_visible.end() && *it == b ? int(it - m_visible.begin()) : -1;
}

void TUniQuery::GotoBookmark(TBookmark b)
{
    requireActive();
    const int p = BookmarkToRow(b);
    if (p < 0)
        throw DbError(QStringLiteral("The bookmarked record is not in the dataset."));
    moveTo(p);
    m_bof = p == 0;
    m_eof = false;
}

// ---------------------------------------------------------------------------------------------
// Views

int TUniQuery::VisibleRowToRecord(int visibleRow) const
{
    return (visibleRow >= 0 && visibleRow < m_visible.size()) ? m_visible[visibleRow] : -1;
}

QVariant TUniQuery::RowValue(int visibleRow, int fieldIndex) const
{
    const int r = VisibleRowToRecord(visibleRow);
    if (r < 0 || fieldIndex < 0 || fieldIndex >= m_fieldNames.size())
        return {};
    if (m_state != DataSetState::Browse && r == m_editRow)
        return m_editBuffer.value(fieldIndex);
    return storedValue(r, fieldIndex);
}

int TUniQuery::AddChangeListener(ChangeListener l)
{
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(l));
    return id;
}

void TUniQuery::RemoveChangeListener(int id) { m_listeners.erase(id); }

void TUniQuery::notify(DataSetChange::Kind kind, int first, int last)
{
    if (m_controlsDisabled > 0) {
        switch (kind) {
        case DataSetChange::Reset:
        case DataSetChange::RowsInserted:
        case DataSetChange::RowsRemoved:
            m_missedReset = true;
            break;
        case DataSetChange::RowsChanged:
            m_missedChange = true;
            break;
        case DataSetChange::Scrolled:
            m_missedScroll = true;
            break;
        }
        return;
    }
    const DataSetChange change{kind, first, last};
    const auto listeners = m_listeners;   // a listener may remove itself
    for (const auto &[id, l] : listeners)
        l(change);
}

void TUniQuery::EnableControls()
{
    if (m_controlsDisabled == 0 || --m_controlsDisabled > 0)
        return;
    const bool reset = std::exchange(m_missedReset, false);
    const bool changed = std::exchange(m_missedChange, false);
    const bool scrolled = std::exchange(m_missedScroll, false);
    if (reset)
        notify(DataSetChange::Reset, 1);   // the same rows, changed: views keep what they can
    else if (changed && !m_visible.isEmpty())
        notify(DataSetChange::RowsChanged, 0, m_visible.size() - 1);
    if (reset || scrolled)
        notify(DataSetChange::Scrolled, m_pos);
}

void TUniQuery::fireAfterScroll()
{
    if (m_afterScrollEnabled && m_afterScroll && m_active)
        m_afterScroll(*this);
}

} // namespace db
