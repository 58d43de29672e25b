#include "taobao/cvJSONSuper.h"

#include <QString>

#include <cstdint>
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

// nlohmann's own document builder with a depth limit and long integers kept as digits.
class Builder {
public:
    explicit Builder(Json &document) : m_dom(document, false) {}

    bool null() { return m_dom.null(); }
    bool boolean(bool v) { return m_dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return m_dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return m_dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t &text)
    {
        if (!isIntegerText(text))
            return m_dom.number_float(v, text);
        Json::binary_t digits(std::vector<std::uint8_t>(text.begin(), text.end()), kDigitsSubtype);
        return m_dom.binary(digits);
    }
    bool string(Json::string_t &v) { return m_dom.string(v); }
    bool binary(Json::binary_t &v) { return m_dom.binary(v); }
    bool start_object(std::size_t n) { return ++m_depth <= kMaxDepth && m_dom.start_object(n); }
    bool key(Json::string_t &k) { return m_dom.key(k); }
    bool end_object() { --m_depth; return m_dom.end_object(); }
    bool start_array(std::size_t n) { return ++m_depth <= kMaxDepth && m_dom.start_array(n); }
    bool end_array() { --m_depth; return m_dom.end_array(); }
    bool parse_error(std::size_t pos, const std::string &token, const nlohmann::detail::exception &e)
    {
        return m_dom.parse_error(pos, token, e);
    }
    bool is_errored() const { return m_dom.is_errored(); }

private:
    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    int m_depth = 0;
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

bool parseInto(std::string_view utf8, Json &document)
{
    Builder builder(document);
    // strict = false: whatever follows the first complete value is not looked at.
    const bool ok = Json::sax_parse(utf8.begin(), utf8.end(), &builder, Json::input_format_t::json, false);
    return ok && !builder.is_errored() && !document.is_discarded();
}

using Serializer = nlohmann::detail::serializer<Json>;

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
            leaf.dump(Json(member.first), false, false, 0);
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
    return out;
}

QString TSuperObject::AsString() const
{
    if (m_node && m_node->is_string()) {
        const std::string &s = m_node->get_ref<const std::string &>();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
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
    const QByteArray t = tmpl.toUtf8();
    const std::string out = FormatUtf8(std::string_view(t.constData(), size_t(t.size())));
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString TSuperObject::Format(const char *utf8Template) const
{
    const std::string out = FormatUtf8(utf8Template);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

TSuperObject TSuperArray::operator[](int index) const
{
    if (!m_node || index < 0 || size_t(index) >= m_node->size())
        return TSuperObject();
    return TSuperObject(m_root, &(*m_node)[size_t(index)]);
}

TSuperObject ParseString(std::string_view utf8)
{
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
