#include "taobao/cvJSONSuper.h"

using Json = TSuperObject::Json;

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
    if (m_node->is_string())
        out += m_node->get_ref<const std::string &>();
    else
        out += m_node->dump(-1, ' ', false, Json::error_handler_t::replace);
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
    nlohmann::detail::json_sax_dom_parser<Json> builder(document, false);
    // strict = false: whatever follows the first complete value is not looked at.
    const bool ok = Json::sax_parse(utf8.begin(), utf8.end(), &builder, Json::input_format_t::json, false);
    if (!ok || builder.is_errored() || document.is_discarded())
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
