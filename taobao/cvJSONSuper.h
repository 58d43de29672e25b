#pragma once
// JSON values of Taobao answers, read through dotted paths and "%path%" templates.
//
// TSuperObject is a shared reference to one value inside a parsed document (the document lives
// as long as any reference to a part of it). A default-made TSuperObject is "nothing": what a
// missing path or a text that is not JSON gives. A JSON null is a value of type stNull, not
// nothing.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

enum class TSuperType { stNull, stBoolean, stDouble, stInt, stObject, stArray, stString };

class TSuperArray;

class TSuperObject {
public:
    using Json = nlohmann::ordered_json;

    TSuperObject() = default;
    // A reference to the whole of a document.
    explicit TSuperObject(Json document);

    // False for nothing.
    explicit operator bool() const { return m_node != nullptr; }
    bool IsNothing() const { return m_node == nullptr; }
    // Type of the value; stNull also for nothing.
    TSuperType DataType() const;

    // The value at a dotted path of member names, or nothing. An empty path is the value itself.
    TSuperObject O(const QString &path) const;
    TSuperObject O(const char *utf8Path) const { return OUtf8(utf8Path); }
    TSuperObject OUtf8(std::string_view utf8Path) const;
    // The array of an array value; an empty, false array for anything else.
    TSuperArray AsArray() const;
    // A string's characters as they are; any other value as compact JSON text (non-ASCII
    // written as itself). Nothing gives the empty text.
    QString AsString() const;
    std::string AsUtf8() const;
    // Copies the template, replacing each "%path%" by AsString of O(path) (empty when the path
    // gives nothing). An unclosed "%" drops the rest of the template.
    QString Format(const QString &tmpl) const;
    QString Format(const char *utf8Template) const;
    std::string FormatUtf8(std::string_view tmpl) const;

    const Json *json() const { return m_node; }

private:
    friend class TSuperArray;
    friend TSuperObject ParseString(std::string_view utf8);
    QString formatView(std::string_view tmpl) const;
    TSuperObject(std::shared_ptr<const Json> root, const Json *node) : m_root(std::move(root)), m_node(node) {}
    const Json *find(std::string_view path) const;
    void appendText(std::string &out) const;

    std::shared_ptr<const Json> m_root;
    const Json *m_node = nullptr;
};

class TSuperArray {
public:
    TSuperArray() = default;
    explicit operator bool() const { return m_node != nullptr; }
    int Length() const { return m_node ? int(m_node->size()) : 0; }
    // Item by zero-based index; nothing outside the array.
    TSuperObject operator[](int index) const;

private:
    friend class TSuperObject;
    TSuperArray(std::shared_ptr<const TSuperObject::Json> root, const TSuperObject::Json *node)
        : m_root(std::move(root)), m_node(node) {}
    std::shared_ptr<const TSuperObject::Json> m_root;
    const TSuperObject::Json *m_node = nullptr;
};

// Parses JSON text; nothing when the text does not begin with a JSON value. Text after the first
// complete value is ignored. A value nested deeper than 512 arrays and objects is nothing too.
// Bytes that are not UTF-8 and lone surrogate escapes ("\ud83d" without its pair) read as
// U+FFFD. Integers too long for 64 bits keep their digits (DataType stInt; AsString and Format
// give the digits as written). Parsing the text an object or array was just printed as (Format,
// AsString) answers that value again without parsing.
TSuperObject ParseString(std::string_view utf8);
TSuperObject ParseString(const QByteArray &utf8);
TSuperObject ParseString(const QString &text);

// UTF-8 bytes of a value as text, a leading U+FEFF kept: inside a value it is a character, not
// a byte order mark (QString::fromUtf8 drops it).
QString Utf8Text(std::string_view utf8);
