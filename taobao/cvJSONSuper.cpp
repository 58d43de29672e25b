#include "taobao/cvJSONSuper.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using Json = TSuperObject::Json;

namespace {

// Real answers nest a handful of levels. Printing (and anything else that walks the tree)
// recurses once a level, so a hostile answer nested tens of thousands deep would overflow the
// stack; such a text is refused as not JSON.
constexpr int kMaxDepth = 512;

// An integer too long for 64 bits is kept as the digits the answer wrote, in a binary value of
// this subtype (JSON text never makes binary values): ids must not turn into floating point.
constexpr std::uint64_t kDigitsSubtype = 0x4E;   // 'N'

bool isDigits(const Json &node)
{
    return node.is_binary() && node.get_binary().has_subtype() && node.get_binary().subtype() == kDigitsSubtype;
}

bool isIntegerText(const std::string &text)
{
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// Builds the document from nlohmann's parser events, with a depth limit and long integers kept
// as digits. Members of an object are gathered first and moved into the object once it is
// complete, with room for exactly that many: growing an object member by member copies every
// name each time it grows (names are const in it), which cost more than the parse itself.
class Builder {
public:
    explicit Builder(Json &document) : m_doc(document) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t &text)
    {
        if (m_longIntegers && text == m_longIntegers->marker && m_longIntegers->next < m_longIntegers->digits.size()) {
            const std::string &digits = m_longIntegers->digits[m_longIntegers->next++];
            return put(Json::binary(std::vector<std::uint8_t>(digits.begin(), digits.end()), kDigitsSubtype));
        }
        if (!isIntegerText(text))
            return put(Json(v));
        return put(Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kDigitsSubtype));
    }
    // Integers too long even for a double, each written as the marker in the text parsed.
    struct LongIntegers {
        std::string marker;
        std::vector<std::string> digits;
        size_t next = 0;
    };
    void setLongIntegers(LongIntegers *list) { m_longIntegers = list; }
    bool string(Json::string_t &v) { return put(Json(v)); }
    bool binary(Json::binary_t &) { return false; }   // JSON text has none
    bool start_object(std::size_t)
    {
        if (++m_depth > kMaxDepth)
            return false;
        m_frames.push_back({true, m_members.size(), 0});
        return true;
    }
    bool key(Json::string_t &k)
    {
        Frame &f = m_frames.back();
        // A name given twice keeps its first place and its last value, as nlohmann's own does.
        for (size_t i = f.start; i < m_members.size(); ++i)
            if (m_members[i].first == k) {
                f.slot = i;
                return true;
            }
        m_members.emplace_back(k, Json());
        f.slot = m_members.size() - 1;
        return true;
    }
    bool end_object()
    {
        const Frame f = m_frames.back();
        m_frames.pop_back();
        --m_depth;
        Json object(Json::value_t::object);
        auto &members = object.get_ref<Json::object_t &>();
        members.reserve(m_members.size() - f.start);
        for (size_t i = f.start; i < m_members.size(); ++i)
            members.emplace_back(std::move(m_members[i].first), std::move(m_members[i].second));
        m_members.erase(m_members.begin() + std::ptrdiff_t(f.start), m_members.end());
        return put(std::move(object));
    }
    bool start_array(std::size_t)
    {
        if (++m_depth > kMaxDepth)
            return false;
        m_frames.push_back({false, m_items.size(), 0});
        return true;
    }
    bool end_array()
    {
        const Frame f = m_frames.back();
        m_frames.pop_back();
        --m_depth;
        Json array(Json::value_t::array);
        auto &items = array.get_ref<Json::array_t &>();
        items.reserve(m_items.size() - f.start);
        for (size_t i = f.start; i < m_items.size(); ++i)
            items.push_back(std::move(m_items[i]));
        m_items.erase(m_items.begin() + std::ptrdiff_t(f.start), m_items.end());
        return put(std::move(array));
    }
    bool parse_error(std::size_t, const std::string &token, const nlohmann::detail::exception &e)
    {
        m_errored = true;
        // 406: a number beyond a double's range, which the parser refuses outright.
        m_longInteger = e.id == 406 && isIntegerText(token);
        return false;
    }
    bool is_errored() const { return m_errored; }
    // The parse stopped at an integer too long for a double.
    bool metLongInteger() const { return m_longInteger; }

private:
    struct Frame {
        bool object;
        size_t start;   // first member or item of this value in m_members or m_items
        size_t slot;    // the member the next value belongs to
    };

    bool put(Json &&v)
    {
        if (m_frames.empty()) {
            m_doc = std::move(v);
            return true;
        }
        const Frame &f = m_frames.back();
        if (f.object)
            m_members[f.slot].second = std::move(v);
        else
            m_items.push_back(std::move(v));
        return true;
    }

    Json &m_doc;
    std::vector<Frame> m_frames;
    std::vector<std::pair<std::string, Json>> m_members;
    std::vector<Json> m_items;
    int m_depth = 0;
    bool m_errored = false;
    bool m_longInteger = false;
    LongIntegers *m_longIntegers = nullptr;
};

int hex4(std::string_view s, size_t at)
{
    if (at + 4 > s.size())
        return -1;
    int v = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = s[i];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= c - '0';
        else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
        else return -1;
    }
    return v;
}

// JSON may escape half of a surrogate pair on its own ("\ud83d"); that is no text, and the
// parser refuses the whole answer for it. Such an escape becomes U+FFFD so that one damaged
// nickname does not lose a page of trades.
std::string mendSurrogateEscapes(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    bool inString = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            inString = !inString;
        } else if (c == '\\' && inString && i + 1 < s.size()) {
            const int u = s[i + 1] == 'u' ? hex4(s, i + 2) : -1;
            if (u < 0) {   // another escape (or a broken one, left to the parser): copied whole
                out += c;
                out += s[++i];
                continue;
            }
            int width = 6;
            bool lone = u >= 0xDC00 && u <= 0xDFFF;
            if (u >= 0xD800 && u <= 0xDBFF) {
                const int low = i + 7 < s.size() && s[i + 6] == '\\' && s[i + 7] == 'u' ? hex4(s, i + 8) : -1;
                if (low >= 0xDC00 && low <= 0xDFFF)
                    width = 12;
                else
                    lone = true;
            }
            if (lone)
                out += "\\ufffd";
            else
                out.append(s.substr(i, size_t(width)));
            i += size_t(width) - 1;
            continue;
        }
        out += c;
    }
    return out;
}

// The text with every integer too long for a double (310 digits and more) replaced by a marker
// number that the builder turns back into the digits, in text order. The marker is a number
// text that occurs nowhere in the input.
std::string markLongIntegers(std::string_view s, Builder::LongIntegers &found)
{
    found.marker = "0.0e-99990";
    while (s.find(found.marker) != std::string_view::npos)
        found.marker += '9';
    std::string out;
    out.reserve(s.size());
    bool inString = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < s.size())
                out += s[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            out += c;
            continue;
        }
        size_t end = i;
        while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '-' || s[end] == '+' || s[end] == '.'
                                  || s[end] == 'e' || s[end] == 'E'))
            ++end;
        const std::string token(s.substr(i, end - i));
        if (isIntegerText(token) && !std::isfinite(std::strtod(token.c_str(), nullptr))) {
            found.digits.push_back(token);
            out += found.marker;
        } else {
            out += token;
        }
        i = end - 1;
    }
    return out;
}

bool parseInto(std::string_view utf8, Json &document)
{
    Builder builder(document);
    // strict = false: whatever follows the first complete value is not looked at.
    const bool ok = Json::sax_parse(utf8.begin(), utf8.end(), &builder, Json::input_format_t::json, false);
    if (ok && !builder.is_errored() && !document.is_discarded())
        return true;
    if (!builder.metLongInteger())
        return false;
    // An id longer than any double keeps its digits like a shorter long one; the parser cannot
    // read it, so it reads a marker in its place.
    Builder::LongIntegers found;
    const std::string marked = markLongIntegers(utf8, found);
    document = Json();
    Builder again(document);
    again.setLongIntegers(&found);
    const bool ok2 = Json::sax_parse(marked.begin(), marked.end(), &again, Json::input_format_t::json, false);
    return ok2 && !again.is_errored() && !document.is_discarded();
}

using Serializer = nlohmann::detail::serializer<Json>;

// Member names of answers are plain ASCII words; only others go through the escaping printer
// (which wants a JSON value, so a copy of the name).
void appendKey(std::string &out, Serializer &leaf, const std::string &key)
{
    for (const char c : key)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80 || c == '"' || c == '\\') {
            leaf.dump(Json(key), false, false, 0);
            return;
        }
    out += '"';
    out += key;
    out += '"';
}

// Compact JSON like nlohmann's dump (non-ASCII as itself, broken UTF-8 replaced), but long
// integers print as their digits. Recursion is bounded by kMaxDepth.
void appendJson(std::string &out, Serializer &leaf, const Json &node)
{
    switch (node.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto &member : node.get_ref<const Json::object_t &>()) {
            if (!first)
                out += ',';
            first = false;
            appendKey(out, leaf, member.first);
            out += ':';
            appendJson(out, leaf, member.second);
        }
        out += '}';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json &item : node.get_ref<const Json::array_t &>()) {
            if (!first)
                out += ',';
            first = false;
            appendJson(out, leaf, item);
        }
        out += ']';
        break;
    }
    case Json::value_t::binary:
        if (isDigits(node)) {
            const auto &digits = node.get_binary();
            out.append(digits.begin(), digits.end());
            break;
        }
        [[fallthrough]];
    default:
        leaf.dump(node, false, false, 0);
    }
}

// The download prints a trade's "orders" with Format and parses that text again. The last few
// objects and arrays printed alone are remembered with their text; parsing exactly that text
// again answers the value already parsed (documents never change, and printing then parsing
// gives the same value), instead of parsing it a second time.
struct Printed {
    std::string text;
    std::shared_ptr<const Json> root;
    const Json *node = nullptr;
};
constexpr size_t kPrintedKept = 4;
thread_local std::vector<Printed> t_printed;

constexpr size_t kPrintedBytesKept = 256 * 1024;   // a trade's orders are a few kB

// Answers the text as kept (or as given, when it is too long to keep).
const std::string &rememberPrinted(std::string &&text, const std::shared_ptr<const Json> &root, const Json *node)
{
    static thread_local std::string notKept;
    if (text.size() > kPrintedBytesKept) {
        notKept = std::move(text);
        return notKept;
    }
    if (t_printed.size() >= kPrintedKept)
        t_printed.erase(t_printed.begin());
    t_printed.push_back({std::move(text), root, node});
    return t_printed.back().text;
}

const Printed *findPrinted(std::string_view text)
{
    for (auto it = t_printed.rbegin(); it != t_printed.rend(); ++it)
        if (it->text == text)
            return &*it;
    return nullptr;
}

} // namespace

TSuperObject::TSuperObject(Json document)
    : m_root(std::make_shared<const Json>(std::move(document)))
{
    m_node = m_root.get();
}

TSuperType TSuperObject::DataType() const
{
    if (!m_node)
        return TSuperType::stNull;
    switch (m_node->type()) {
    case Json::value_t::boolean: return TSuperType::stBoolean;
    case Json::value_t::number_float: return TSuperType::stDouble;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return TSuperType::stInt;
    case Json::value_t::binary: return isDigits(*m_node) ? TSuperType::stInt : TSuperType::stNull;
    case Json::value_t::object: return TSuperType::stObject;
    case Json::value_t::array: return TSuperType::stArray;
    case Json::value_t::string: return TSuperType::stString;
    default: return TSuperType::stNull;
    }
}

const Json *TSuperObject::find(std::string_view path) const
{
    const Json *node = m_node;
    if (!node || path.empty())
        return node;
    size_t start = 0;
    while (node) {
        const size_t dot = path.find('.', start);
        const std::string_view step = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!node->is_object())
            return nullptr;
        const Json *next = nullptr;
        // Objects keep their members in text order; answers have a few dozen members at most.
        for (const auto &member : node->get_ref<const Json::object_t &>()) {
            if (member.first == step) {
                next = &member.second;
                break;
            }
        }
        node = next;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return node;
}

TSuperObject TSuperObject::OUtf8(std::string_view utf8Path) const
{
    const Json *node = find(utf8Path);
    return node ? TSuperObject(m_root, node) : TSuperObject();
}

TSuperObject TSuperObject::O(const QString &path) const
{
    const QByteArray p = path.toUtf8();
    return OUtf8(std::string_view(p.constData(), size_t(p.size())));
}

TSuperArray TSuperObject::AsArray() const
{
    if (m_node && m_node->is_array())
        return TSuperArray(m_root, m_node);
    return TSuperArray();
}

void TSuperObject::appendText(std::string &out) const
{
    if (!m_node)
        return;
    if (m_node->is_string()) {
        out += m_node->get_ref<const std::string &>();
        return;
    }
    Serializer leaf(nlohmann::detail::output_adapter<char, std::string>(out), ' ', Json::error_handler_t::replace);
    appendJson(out, leaf, *m_node);
}

std::string TSuperObject::AsUtf8() const
{
    std::string out;
    appendText(out);
    if (m_node && (m_node->is_object() || m_node->is_array()))
        return rememberPrinted(std::move(out), m_root, m_node);
    return out;
}

QString TSuperObject::AsString() const
{
    if (m_node && m_node->is_string()) {
        const std::string &s = m_node->get_ref<const std::string &>();
        return Utf8Text(std::string_view(s.data(), s.size()));
    }
    return QString::fromStdString(AsUtf8());
}

std::string TSuperObject::FormatUtf8(std::string_view tmpl) const
{
    std::string out;
    out.reserve(tmpl.size() + 32);
    size_t pos = 0;
    for (;;) {
        const size_t open = tmpl.find('%', pos);
        if (open == std::string_view::npos) {
            out.append(tmpl.substr(pos));
            break;
        }
        out.append(tmpl.substr(pos, open - pos));
        const size_t close = tmpl.find('%', open + 1);
        if (close == std::string_view::npos)
            break;   // an unclosed path drops the rest
        const Json *node = find(tmpl.substr(open + 1, close - open - 1));
        if (node)
            TSuperObject(m_root, node).appendText(out);
        pos = close + 1;
    }
    return out;
}

QString TSuperObject::Format(const QString &tmpl) const
{
    // Templates are short and nearly always ASCII: converted on the stack.
    char buf[256];
    std::string_view t;
    QByteArray wide;
    if (tmpl.size() <= qsizetype(sizeof buf)) {
        qsizetype i = 0;
        for (; i < tmpl.size() && tmpl[i].unicode() < 0x80; ++i)
            buf[i] = char(tmpl[i].unicode());
        if (i == tmpl.size())
            t = std::string_view(buf, size_t(i));
    }
    if (t.data() == nullptr) {
        wide = tmpl.toUtf8();
        t = std::string_view(wide.constData(), size_t(wide.size()));
    }
    return formatView(t);
}

QString TSuperObject::formatView(std::string_view t) const
{
    // One path and nothing else, the common case: the value's text without a detour.
    if (t.size() >= 2 && t.front() == '%' && t.back() == '%' && t.find('%', 1) == t.size() - 1) {
        const TSuperObject v = OUtf8(t.substr(1, t.size() - 2));
        if (v.m_node && v.m_node->is_string()) {
            const std::string &str = v.m_node->get_ref<const std::string &>();
            return Utf8Text(std::string_view(str.data(), str.size()));
        }
        if (v.m_node && (v.m_node->is_object() || v.m_node->is_array())) {
            std::string out;
            v.appendText(out);
            const std::string &kept = rememberPrinted(std::move(out), v.m_root, v.m_node);
            return Utf8Text(std::string_view(kept.data(), kept.size()));
        }
        const std::string out = v.AsUtf8();
        return Utf8Text(std::string_view(out.data(), out.size()));
    }
    const std::string out = FormatUtf8(t);
    return Utf8Text(std::string_view(out.data(), out.size()));
}

QString TSuperObject::Format(const char *utf8Template) const
{
    return formatView(utf8Template);
}

TSuperObject TSuperArray::operator[](int index) const
{
    if (!m_node || index < 0 || size_t(index) >= m_node->size())
        return TSuperObject();
    return TSuperObject(m_root, &(*m_node)[size_t(index)]);
}

QString Utf8Text(std::string_view utf8)
{
    // QString::fromUtf8 takes a leading EF BB BF for a byte order mark and drops it.
    if (utf8.size() >= 3 && utf8.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return QChar(0xFEFF) + QString::fromUtf8(utf8.data() + 3, qsizetype(utf8.size() - 3));
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

TSuperObject ParseString(std::string_view utf8)
{
    if (const Printed *p = findPrinted(utf8))
        return TSuperObject(p->root, p->node);
    Json document;
    if (parseInto(utf8, document))
        return TSuperObject(std::move(document));
    // A damaged answer is read as well as it can be: bytes that are not UTF-8 and lone
    // surrogate escapes become U+FFFD. An answer that was not damaged stays refused.
    const QByteArray mended = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUtf8();
    std::string text = mendSurrogateEscapes(std::string_view(mended.constData(), size_t(mended.size())));
    if (text == utf8)
        return TSuperObject();
    document = Json();
    if (!parseInto(text, document))
        return TSuperObject();
    return TSuperObject(std::move(document));
}

TSuperObject ParseString(const QByteArray &utf8)
{
    return ParseString(std::string_view(utf8.constData(), size_t(utf8.size())));
}

TSuperObject ParseString(const QString &text)
{
    return ParseString(text.toUtf8());
}
