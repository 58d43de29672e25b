// Prints, in one run:
//  - the time to parse a 100-trade taobao.trades.sold.get answer and read every trade and line
//    field as the download does (ParseString, ParseTrades), next to a bare nlohmann parse of the
//    same text that reads every member of the trades and lines into texts itself (equal work: the ratio is what our
//    walk adds), the two alternating in rounds of a batch of runs each, and their ratio;
//  - GetMnemonicCode conversions per second.
#include "common/IMCode.h"
#include "taobao/cvJSONSuper.h"
#include "taobao/cvTaobaoTrades.h"

#include <QFile>
#include <QStringList>

#include "BenchCommon.h"

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

// Runs f until at least minSeconds have passed; answers seconds per run.
double timePerRun(const std::function<void()> &f, double minSeconds, long *runs = nullptr)
{
    f();   // warm up
    long n = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        f();
        ++n;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minSeconds);
    if (runs)
        *runs = n;
    return elapsed / double(n);
}

std::string answerOf100Trades()
{
    QFile f(QStringLiteral(VUZIV_SOURCE_DIR "/resources/fake-taobao/sample-shop.json"));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the sample shop\n");
        std::exit(1);
    }
    const auto shop = nlohmann::ordered_json::parse(f.readAll().toStdString());
    nlohmann::ordered_json trades = nlohmann::ordered_json::array();
    for (auto t : shop["trades"]) {
        if (trades.size() == 100)
            break;
        t["orders"] = {{"order", t["orders"]}};
        trades.push_back(t);
    }
    return nlohmann::ordered_json{{"trades_sold_get_response", {{"total_results", 100}, {"trades", {{"trade", trades}}}}}}
        .dump(-1, ' ', false);
}

} // namespace

int main()
{
    const std::string text_ = answerOf100Trades();
    const QByteArray bytes = QByteArray::fromStdString(text_);

    long sink = 0;
    int lines = 0;
    std::vector<TQmOrderForm> forms;
    std::vector<TQmOrderList> formLines;
    auto walk = [&] {
        forms.clear();
        formLines.clear();
        ParseTrades(ParseString(bytes), forms, formLines);
        lines = int(formLines.size());
        sink += long(forms.size());
    };
    // A value as the download keeps it: a string's characters, anything else as compact JSON.
    auto text = [](const nlohmann::ordered_json &v) {
        return v.is_string() ? QString::fromStdString(v.get_ref<const std::string &>()) : QString::fromStdString(v.dump());
    };
    auto bare = [&] {
        const auto j = nlohmann::ordered_json::parse(text_);
        for (const auto &trade : j["trades_sold_get_response"]["trades"]["trade"]) {
            for (auto it = trade.begin(); it != trade.end(); ++it)
                if (it.key() != "orders")
                    sink += text(it.value()).size();
            const auto orders = trade.find("orders");
            if (orders == trade.end())
                continue;
            for (const auto &line : (*orders)["order"])
                for (auto it = line.begin(); it != line.end(); ++it)
                    sink += text(it.value()).size();
        }
    };
    walk();
    bare();   // warm up
    // Rounds of a batch of runs a side, alternating; figures are per run.
    constexpr int kBatch = 20;
    bench::Samples s = bench::Interleave(
        15,
        [&] {
            for (int i = 0; i < kBatch; ++i)
                walk();
        },
        [&] {
            for (int i = 0; i < kBatch; ++i)
                bare();
        });
    for (auto *v : {&s.ours, &s.base})
        for (double &ms : *v)
            ms /= kBatch;
    bench::Require(lines > 0, "the walk read the lines");

    std::printf("answer: 100 trades, %d lines, %zu bytes\n", lines, text_.size());
    bench::Report("JSON: walk a 100-trade answer (bare parse, same fields)", s, 1.20);

    const QStringList names = {
        QStringLiteral("博士软件旗舰店"), QStringLiteral("进销存管理系统 网络版 5 用户"), QStringLiteral("王秀英"),
        QStringLiteral("福鼎白茶 白毫银针 2024 年 100g"), QStringLiteral("快递面单纸 100×180 500张/卷"),
        QStringLiteral("顺丰速运"), QStringLiteral("茶叶 Tea-2"), QStringLiteral("奶粉①"), QStringLiteral("ａｂ１衣服、鞋"),
        QStringLiteral("新疆维吾尔自治区乌鲁木齐市天山区")};
    long runs = 0;
    const double perBatch = timePerRun([&] {
        for (const QString &n : names)
            sink += GetMnemonicCode(n).size();
    }, 1.0, &runs);
    std::printf("GetMnemonicCode: %.0f conversions per second (names of 2 to 16 characters)\n",
                double(names.size()) / perBatch);
    return sink == 42 ? 1 : 0;
}
