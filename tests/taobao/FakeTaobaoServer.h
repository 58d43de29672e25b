#pragma once
// Runs tools/fake-taobao for a test: on a free port of 127.0.0.1 (the server picks it), over
// HTTPS with a certificate of a test CA, logging to a file in a temporary folder. The server is
// stopped when the object goes, on every path; it also dies with the test process.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_taobao {

// A CA and a server certificate for 127.0.0.1 made with the project's demo CA script.
struct TestCA {
    QTemporaryDir dir;
    QString caFile() const { return dir.filePath(QStringLiteral("ca.pem")); }
    QString certFile() const { return dir.filePath(QStringLiteral("server.pem")); }
    QString keyFile() const { return dir.filePath(QStringLiteral("server.key")); }

    TestCA()
    {
        const QString script = QStringLiteral(VUZIV_SOURCE_DIR "/tools/fake-taobao/make-demo-ca.sh");
        const QString cmd = QStringLiteral("sh '%1' '%2' >/dev/null").arg(script, dir.path());
        if (!dir.isValid() || std::system(cmd.toLocal8Bit().constData()) != 0 || !QFile::exists(certFile()))
            throw std::runtime_error("could not make the test CA");
    }
};

class FakeTaobaoServer {
public:
    struct Config {
        const TestCA *ca = nullptr;   // nullptr: plain HTTP
        QString dataFile = QStringLiteral(VUZIV_SOURCE_DIR "/resources/fake-taobao/sample-shop.json");
        QStringList extraArgs;        // --fail-method NAME, --non-json-method NAME, ...
        bool fixedDates = true;       // false: the sample's dates move up to today
    };

    // The sample shop with fixed dates, over HTTPS when a CA is given.
    explicit FakeTaobaoServer(const TestCA *ca, const QStringList &extraArgs = {})
        : FakeTaobaoServer(Config{ca, QStringLiteral(VUZIV_SOURCE_DIR "/resources/fake-taobao/sample-shop.json"), extraArgs, true})
    {
    }
    explicit FakeTaobaoServer(const Config &config)
    {
        m_log = m_dir.filePath(QStringLiteral("requests.log"));
        QStringList args = {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), config.dataFile,
                            QStringLiteral("--log"), m_log};
        if (config.fixedDates)
            args << QStringLiteral("--fixed-dates");
        if (config.ca)
            args << QStringLiteral("--tls-cert") << config.ca->certFile() << QStringLiteral("--tls-key") << config.ca->keyFile();
        args += config.extraArgs;
        start(QStringLiteral(VUZIV_BIN_DIR "/fake-taobao"), args);
    }
    ~FakeTaobaoServer() { stop(); }
    FakeTaobaoServer(const FakeTaobaoServer &) = delete;
    FakeTaobaoServer &operator=(const FakeTaobaoServer &) = delete;

    QString baseUrl() const { return m_base; }                 // https://127.0.0.1:PORT
    QString restEndpoint() const { return m_base + QStringLiteral("/router/rest?"); }
    int port() const { return m_base.section(QLatin1Char(':'), -1).toInt(); }
    QString logFile() const { return m_log; }

    // Every request logged so far, oldest first.
    std::vector<nlohmann::json> requests() const
    {
        std::vector<nlohmann::json> out;
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out.push_back(nlohmann::json::parse(line.toStdString()));
        return out;
    }
    QByteArray rawLog() const
    {
        QFile f(m_log);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            ::usleep(20000);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    void start(const QString &program, const QStringList &args)
    {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<std::string> argStore = {program.toStdString()};
        for (const QString &a : args)
            argStore.push_back(a.toStdString());
        std::vector<char *> argv;
        for (auto &a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(1);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        if (m_pid < 0) {
            ::close(out[0]);
            throw std::runtime_error("fork failed");
        }
        // The first line says where it listens.
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
            char buf[256];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, size_t(n));
        }
        ::close(out[0]);
        const auto at = line.find("listening on ");
        if (at == std::string::npos) {
            stop();
            throw std::runtime_error("fake-taobao did not start: " + line);
        }
        m_base = QString::fromStdString(line.substr(at + 13, line.find('\n', at) - at - 13)).trimmed();
    }

    QTemporaryDir m_dir;
    QString m_log;
    QString m_base;
    pid_t m_pid = -1;
};

} // namespace testing_taobao
