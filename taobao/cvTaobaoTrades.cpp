/*
 * Turns a sold-trades answer into fixed-size records: each trade becomes a 37-field form, and each
 * of its order lines an 18-field list, with positions taken from the two name tables. ParseTrades
 * builds hashes from member names to positions once, then fills each record in one walk over its
 * JSON members. operator[] and the Index functions search the tables linearly. The file also
 * builds one page's request items, splits a creation window into three-month pieces and checks a
 * window against the allowed bounds.
 */
#include "taobao/cvTaobaoTrades.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

const std::array<const char *, 37> kOrderFormFields = {
    "tid", "sid", "num", "receiver_district", "payment", "shipping_type", "seller_rate", "seller_nick", "status",
    "cod_status", "receiver_address", "received_payment", "created", "pay_time", "cod_fee", "post_fee", "num_iid",
    "buyer_rate", "buyer_nick", "adjust_fee", "modified", "pic_path", "total_fee", "receiver_zip", "receiver_state",
    "discount_fee", "receiver_name", "receiver_city", "buyer_obtain_point_fee", "taobao_type", "receiver_mobile",
    "receiver_phone", "point_fee", "price", "end_time", "buyer_message", "seller_memo"};

const std::array<const char *, 18> kOrderListFields = {
    "oid", "num", "payment", "refund_status", "seller_type", "seller_rate", "status", "num_iid", "buyer_rate",
    "adjust_fee", "pic_path", "total_fee", "discount_fee", "title", "price", "sku_properties_name", "tid", "outer_iid"};

namespace {

template <size_t N>
int fieldIndex(const std::array<const char *, N> &names, const char *field)
{
    // A misspelt field name is a programming error, so it throws std::logic_error instead of
    // answering a position.
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(names[i], field) == 0)
            return int(i);
    throw std::logic_error(std::string("no such order field: ") + field);
}

} // namespace

int OrderFormIndex(const char *field) { return fieldIndex(kOrderFormFields, field); }

int OrderListIndex(const char *field) { return fieldIndex(kOrderListFields, field); }

const QString &TQmOrderForm::operator[](const char *field) const
{
    return values[size_t(fieldIndex(kOrderFormFields, field))];
}

const QString &TQmOrderList::operator[](const char *field) const
{
    return values[size_t(fieldIndex(kOrderListFields, field))];
}

namespace {

// The text a "%member%" template gives: a string as it is, any other value as the JSON values
// print it. Ids, counts and flags are most of the rest and are written here directly.
QString valueText(const TSuperObject &object, const std::string &key, const TSuperObject::Json &v)
{
    if (v.is_string()) {
        const std::string &s = v.get_ref<const std::string &>();
        return Utf8Text(s);
    }
    // Unsigned is tested first because the signed test of this JSON library also holds for
    // unsigned values, and a value above the int64 range would wrap if read as signed.
    if (v.is_number_unsigned())
        return QString::number(v.get<std::uint64_t>());
    if (v.is_number_integer())
        return QString::number(v.get<std::int64_t>());
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Floats, nulls, arrays and objects fall back to the object's own text for the member.
    return object.OUtf8(key).AsString();
}

// Fills a record from an object's members in one pass over them: the biggest downloads spend
// most of their parsing here, and an ordered object finds a name only by walking it.
template <size_t N>
void readMembers(const TSuperObject &object, const std::unordered_map<std::string_view, int> &index,
                 std::array<QString, N> &values)
{
    const TSuperObject::Json *json = object.json();
    // A null or non-object value leaves every field empty.
    if (!json || !json->is_object())
        return;
    // Members with no record position are skipped, and positions with no member keep their empty
    // QString.
    for (auto it = json->begin(); it != json->end(); ++it) {
        const auto found = index.find(std::string_view(it.key()));
        if (found != index.end())
            values[size_t(found->second)] = valueText(object, it.key(), it.value());
    }
}

template <size_t N>
std::unordered_map<std::string_view, int> memberIndex(const std::array<const char *, N> &fields, const char *renamedField,
                                                      const char *member)
{
    std::unordered_map<std::string_view, int> index;
    // The renamed field is keyed by member instead of its own name. So the trade's "type" lands at
    // taobao_type (position 29), and a member named "taobao_type" is never read.
    for (size_t i = 0; i < N; ++i)
        index[std::strcmp(fields[i], renamedField) == 0 ? std::string_view(member) : std::string_view(fields[i])] = int(i);
    return index;
}

} // namespace

TSuperArray AnswerTrades(const TSuperObject &answer)
{
    // The increment method's path is tried only when the sold path yields nothing.
    const TSuperObject sold = answer.O("trades_sold_get_response.trades.trade");
    return (sold ? sold : answer.O("trades_sold_increment_get_response.trades.trade")).AsArray();
}

void ParseTrades(const TSuperObject &answer, std::vector<TQmOrderForm> &trades, std::vector<TQmOrderList> &lines)
{
    // taobao_type comes from "type"; a line's tid is its trade's, never the line's own member.
    static const auto tradeIndex = memberIndex(kOrderFormFields, "taobao_type", "type");
    static const auto lineIndex = memberIndex(kOrderListFields, "tid", "");
    static const size_t lineTid = size_t(fieldIndex(kOrderListFields, "tid"));
    const TSuperArray array = AnswerTrades(answer);
    // Both vectors are appended to. The reserve allows about three lines per trade; more lines
    // only cause reallocation.
    trades.reserve(trades.size() + size_t(array.Length()));
    lines.reserve(lines.size() + 3 * size_t(array.Length()));
    for (int i = 0; i < array.Length(); ++i) {
        const TSuperObject trade = array[i];
        TQmOrderForm form;
        readMembers(trade, tradeIndex, form.values);
        const TSuperArray orders = trade.O("orders.order").AsArray();
        for (int k = 0; k < orders.Length(); ++k) {
            TQmOrderList rec;
            readMembers(orders[k], lineIndex, rec.values);
            // values[0] is the trade's tid, which ties each line to its trade even though the
            // trade is pushed after its lines.
            rec.values[lineTid] = form.values[0];
            lines.push_back(std::move(rec));
        }
        trades.push_back(std::move(form));
    }
}

QStringList TradesRequestItems(const QString &status, const QString &start, const QString &end, int pageNo, int pageSize)
{
    QStringList items;
    items << QStringLiteral(
        "&fields=seller_memo,buyer_message,seller_nick,buyer_nick,title,type,created,sid,tid,seller_rate,buyer_rate,"
        "status,payment,discount_fee,adjust_fee,post_fee,total_fee,pay_time,end_time,modified,consign_time,"
        "buyer_obtain_point_fee,point_fee,real_point_fee,received_payment,commission_fee,pic_path,num_iid,num_iid,num,"
        "price,cod_fee,cod_status,shipping_type,receiver_name,receiver_state,receiver_city,receiver_district,"
        "receiver_address,receiver_zip,receiver_mobile,receiver_phone,orders.title,orders.pic_path,orders.price,"
        "orders.num,orders.iid,orders.num_iid,orders.sku_id,orders.refund_status,orders.status,orders.oid,"
        "orders.total_fee,orders.payment,orders.discount_fee,orders.adjust_fee,orders.sku_properties_name,"
        "orders.item_meal_name,orders.buyer_rate,orders.seller_rate,orders.outer_iid,orders.outer_sku_id,"
        "orders.refund_id,orders.seller_type");
    // For ALL_WAIT_PAY only the fields and paging are sent. For status WAIT_SELLER_SEND_GOODS with
    // page 2 and size 100, the items add &status=WAIT_SELLER_SEND_GOODS, both window items,
    // &page_no=2 and &page_size=100.
    if (status != QStringLiteral("ALL_WAIT_PAY")) {
        items << QStringLiteral("&status=") + status;
        // Raw like every value: the call form encodes them once.
        items << QStringLiteral("&start_created=") + start;
        items << QStringLiteral("&end_created=") + end;
    }
    items << QStringLiteral("&page_no=") + QString::number(pageNo);
    items << QStringLiteral("&page_size=") + QString::number(pageSize);
    return items;
}

std::vector<std::pair<QDateTime, QDateTime>> SplitDownloadWindow(const QDateTime &start, const QDateTime &end)
{
    std::vector<std::pair<QDateTime, QDateTime>> pieces;
    QDateTime from = start;
    // Each piece ends one second before the next begins. With end = S + 7 months the pieces are
    // [S, S+3m−1s], [S+3m, S+6m−1s] and [S+6m, end]. The strict < keeps a window of exactly three
    // months in one piece, and a start after end gives one piece, as given.
    while (from.addMonths(3) < end) {
        const QDateTime to = from.addMonths(3);
        pieces.emplace_back(from, to.addSecs(-1));
        from = to;
    }
    pieces.emplace_back(from, end);
    return pieces;
}

QString TDownloadProgress::Text() const
{
    return QStringLiteral("时段 %1 / %2, 第 %3 / %4 页, %5 条").arg(window).arg(windows).arg(windowPage).arg(windowPages).arg(stored);
}

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Text that does not match the format after trimming gives an invalid QDateTime.
QDateTime readTime(const QString &text) { return QDateTime::fromString(text.trimmed(), kTimeFormat); }

} // namespace

QString CheckDownloadRange(const QString &start, const QString &end, const QDateTime &now)
{
    const QDateTime s = readTime(start);
    const QDateTime e = readTime(end);
    if (!s.isValid() || !e.isValid())
        return QStringLiteral("下载订单失败,时间格式应为 yyyy-mm-dd hh:nn:ss: %1 / %2").arg(start, end);
    // An equal start and end pass.
    if (s > e)
        return QStringLiteral("下载订单失败,开始时间晚于结束时间");
    // The bounds are whole days and both are included: from midnight kDownloadMonthsBack months
    // before today's date to 23:59:59 tomorrow.
    const QDateTime earliest(now.date().addMonths(-kDownloadMonthsBack), QTime(0, 0));
    const QDateTime latest(now.date().addDays(kDownloadDaysAhead), QTime(23, 59, 59));
    if (s < earliest || e > latest)
        return QStringLiteral("下载订单失败,时间范围超出淘宝保存订单的期限:开始时间不能早于 %1,结束时间不能晚于 %2 (淘宝只提供最近三个月的订单)")
            .arg(earliest.toString(kTimeFormat), latest.toString(kTimeFormat));
    // An empty string means the window is accepted.
    return QString();
}
