// fake-taobao: a local stand-in of the Taobao Open Platform (OAuth pages, token endpoint, REST
// router) for tests and the demo mode. Listens on 127.0.0.1 only; state lives in memory.
#include "FakeShop.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

const char *const kUsage =
    "Usage: fake-taobao --port N --data FILE [--tls-cert FILE --tls-key FILE] [--log FILE] [options]\n"
    "\n"
    "A local stand-in of the Taobao Open Platform on 127.0.0.1: /authorize, /token,\n"
    "/router/rest (GET, or POST with a form; the token as access_token or session) and\n"
    "/callback (a landing page for a redirect URI on the stand-in itself).\n"
    "HTTPS when a certificate is given, plain HTTP otherwise.\n"
    "\n"
    "  --port N                 port to listen on; 0 picks a free one. The first line written to\n"
    "                           standard output is \"listening on <scheme>://127.0.0.1:<port>\".\n"
    "  --data FILE              shop data (sellers, trades, logistics companies, address books)\n"
    "  --tls-cert FILE          server certificate chain (PEM)\n"
    "  --tls-key FILE           server private key (PEM)\n"
    "  --log FILE               append one JSON line per request (path, method, parameters;\n"
    "                           secrets and tokens masked)\n"
    "  --fixed-dates            keep the data file's dates (otherwise its \"relative_to\" day is\n"
    "                           moved to today, with every trade time by the same days)\n"
    "  --fail-method NAME       every call of this REST method answers a service error\n"
    "  --fail-tid TID           every call naming this trade answers a service error\n"
    "  --non-json-method NAME   this REST method answers an HTML page instead of JSON\n"
    "  --delay-ms N             wait N milliseconds before each REST answer\n"
    "  --waybill-quantity CP=N  electronic waybills left in each branch of courier CP (e.g. ZTO=10)\n"
    "  --trickle-ms N           send each REST answer in 4 KB pieces, N milliseconds apart\n"
    "  --waybill-fault NAME     the waybill service misbehaves this way (FakeWaybill.h lists them)\n"
    "  --change-at S:KIND:TID   change trade TID S seconds after the start (at the first request\n"
    "                           from then on): pay, refund_asked, refund_agreed, refund_refused,\n"
    "                           close, address (the receiver's address gets \"(改)\" appended) or\n"
    "                           shipped; each moves the trade's modified time. POST /change makes\n"
    "                           one at once (form: tid, kind, optional oid, modified, receiver_*)\n"
    "  --help                   show this text\n";

void send(httplib::Response &res, const fake::Reply &reply)
{
    res.status = reply.status;
    if (!reply.location.empty())
        res.set_header("Location", reply.location);
    res.set_content(reply.body, reply.contentType.c_str());
}

// A slow line: the client sees an answer arrive piece by piece (progress, a cancel in the
// middle), which loopback would otherwise deliver in one read.
void sendTrickling(httplib::Response &res, const fake::Reply &reply, int pauseMs)
{
    res.status = reply.status;
    auto body = std::make_shared<std::string>(reply.body);
    res.set_content_provider(body->size(), reply.contentType, [body, pauseMs](size_t offset, size_t length, httplib::DataSink &sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        return sink.write(body->data() + offset, std::min<size_t>(length, 4096));
    });
}

// The parameters of a call: the address's, then those of a form body (TOP clients POST their
// calls as application/x-www-form-urlencoded, some with the system parameters in the address).
// A name in both keeps the address's value.
httplib::Params formParams(const httplib::Request &req, const std::string &body)
{
    httplib::Params params = req.params;
    std::string type = req.get_header_value("Content-Type");
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
        httplib::Params form;
        httplib::detail::parse_query_text(body, form);
        for (const auto &kv : form)
            if (!params.count(kv.first))
                params.insert(kv);
    }
    return params;
}

int fail(const std::string &text)
{
    std::cerr << "fake-taobao: " << text << "\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    fake::Options options;
    int port = -1;
    int trickleMs = 0;
    std::string dataFile, certFile, keyFile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--port" && value(v)) {
            try {
                port = std::stoi(v);
            } catch (...) {
                return fail("--port needs a number");
            }
        } else if (a == "--data" && value(v)) {
            dataFile = v;
        } else if (a == "--tls-cert" && value(v)) {
            certFile = v;
        } else if (a == "--tls-key" && value(v)) {
            keyFile = v;
        } else if (a == "--log" && value(v)) {
            options.logFile = v;
        } else if (a == "--fixed-dates") {
            options.fixedDates = true;
        } else if (a == "--fail-method" && value(v)) {
            options.failMethods.insert(v);
        } else if (a == "--fail-tid" && value(v)) {
            options.failTids.insert(v);
        } else if (a == "--non-json-method" && value(v)) {
            options.nonJsonMethods.insert(v);
        } else if (a == "--waybill-quantity" && value(v) && v.find('=') != std::string::npos) {
            options.waybillQuantities[v.substr(0, v.find('='))] = std::atoll(v.substr(v.find('=') + 1).c_str());
        } else if (a == "--waybill-fault" && value(v)) {
            if (!fake::Waybills::knownFault(v))
                return fail("unknown waybill fault " + v);
            options.waybillFaults.insert(v);
        } else if (a == "--delay-ms" && value(v)) {
            options.delayMs = std::atoi(v.c_str());
        } else if (a == "--trickle-ms" && value(v)) {
            trickleMs = std::atoi(v.c_str());
        } else if (a == "--change-at" && value(v)) {
            const size_t c1 = v.find(':'), c2 = c1 == std::string::npos ? c1 : v.find(':', c1 + 1);
            if (c2 == std::string::npos || !fake::isChangeKind(v.substr(c1 + 1, c2 - c1 - 1)) || c2 + 1 >= v.size())
                return fail("--change-at needs SECONDS:KIND:TID with a known kind (see --help)");
            fake::Json c = {{"after", std::atof(v.substr(0, c1).c_str())}, {"kind", v.substr(c1 + 1, c2 - c1 - 1)},
                            {"tid", v.substr(c2 + 1)}};
            if (c["kind"] == "address")
                c["append_address"] = "(改)";
            options.changes.push_back(c);
        } else {
            std::cerr << kUsage;
            return fail("unknown or incomplete option " + a);
        }
    }
    if (port < 0 || port > 65535 || dataFile.empty())
        return fail("--port and --data are required (see --help)");
    if (certFile.empty() != keyFile.empty())
        return fail("--tls-cert and --tls-key go together");

    std::unique_ptr<fake::Shop> shop;
    try {
        shop = std::make_unique<fake::Shop>(options);
        shop->load(dataFile);
    } catch (const std::exception &e) {
        return fail(e.what());
    }

    std::unique_ptr<httplib::Server> server;
    if (!certFile.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
        if (!tls->is_valid())
            return fail("cannot use the certificate " + certFile + " with the key " + keyFile);
        server = std::move(tls);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    // Headers and body go out as separate writes: without this, every answer on a kept-alive
    // connection after the first waits for the client's delayed acknowledgement (about 40 ms).
    server->set_tcp_nodelay(true);

    server->Get("/authorize", [&](const httplib::Request &req, httplib::Response &res) {
        shop->logCall(req.path, req.params, req.remote_port);
        send(res, shop->authorize(req.params));
    });
    server->Get("/authorize/grant", [&](const httplib::Request &req, httplib::Response &res) {
        shop->logCall(req.path, req.params, req.remote_port);
        send(res, shop->grant(req.params));
    });
    server->Post("/token", [&](const httplib::Request &req, httplib::Response &res) {
        // Form fields arrive in the body; query parameters are accepted too.
        const httplib::Params form = formParams(req, req.body);
        shop->logCall(req.path, form, req.remote_port);
        send(res, shop->token(form));
    });
    // A landing page for a redirect URI pointed at the stand-in itself (demo mode), so that the
    // embedded browser shows a page while the login window reads the code from the address.
    server->Get("/callback", [&](const httplib::Request &req, httplib::Response &res) {
        shop->logCall(req.path, req.params, req.remote_port);
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>授权完成</title></head>"
                        "<body><p id=\"done\">授权完成，正在登录……</p></body></html>",
                        "text/html;charset=UTF-8");
    });
    // Tests and the demo change a trade as the buyer, Taobao or the seller's phone would.
    server->Post("/change", [&](const httplib::Request &req, httplib::Response &res) {
        const httplib::Params form = formParams(req, req.body);
        shop->logCall(req.path, form, req.remote_port);
        send(res, shop->change(form));
    });
    auto rest = [&](const httplib::Request &req, const httplib::Params &params, httplib::Response &res) {
        shop->logCall(req.path, params, req.remote_port);
        if (trickleMs > 0)
            sendTrickling(res, shop->rest(params), trickleMs);
        else
            send(res, shop->rest(params));
    };
    server->Get("/router/rest", [&](const httplib::Request &req, httplib::Response &res) { rest(req, req.params, res); });
    // The body is read here rather than by the server, which refuses a form past 8 KB.
    server->Post("/router/rest", [&](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &read) {
        std::string body;
        read([&](const char *data, size_t length) {
            body.append(data, length);
            return true;
        });
        rest(req, formParams(req, body), res);
    });

    // SIGINT and SIGTERM stop the server from a thread of their own.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    int bound = port;
    if (port == 0) {
        bound = server->bind_to_any_port("127.0.0.1");
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        bound = -1;
    }
    if (bound <= 0)
        return fail("cannot listen on 127.0.0.1:" + std::to_string(port));

    // State lives in memory and the log is flushed line by line, so a stop signal ends the
    // process at once instead of waiting for idle keep-alive connections to time out.
    std::thread stopper([&stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        std::fflush(nullptr);
        std::_Exit(0);
    });
    stopper.detach();

    std::cout << "listening on " << (certFile.empty() ? "http" : "https") << "://127.0.0.1:" << bound << std::endl;
    server->listen_after_bind();
    return 0;
}
