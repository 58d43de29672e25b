/*
 * Turns a filter text into a tree and tests records against it: tokenize splits the text into
 * tokens closed by an End token, Parser builds Or, And, Not and Compare nodes by recursive descent
 * with "or" binding looser than "and", and matches walks the tree, resolving each operand through
 * the caller's lookup. The nodes are shared and const, so one parsed filter can be matched against
 * many records. Values compare as numbers only when a number literal takes part and both sides
 * read as numbers; otherwise they compare as text, with case folded as the caller asks.
 */
#include "platform/db/RecordFilter.h"
#include "platform/db/UniQuery.h"

#include <QVector>

namespace db::RecordFilter {

// text keeps the token's text for every kind (the name to look up for a field); number is set only
// for a Number.
struct Operand {
    enum Kind { Field, Text, Number } kind = Text;
    QString text;
    double number = 0;
};

// Or and And hold two or more children, since a single term is returned bare; Not holds exactly
// one; Compare uses op, left and right and no children.
struct Node {
    enum Kind { Or, And, Not, Compare } kind = Compare;
    std::vector<std::shared_ptr<const Node>> children;
    QString op;            // Compare: "=", "<>", "<", ">", "<=", ">=", "like"
    Operand left, right;
};

namespace {

struct Token {
    enum Kind { Ident, Text, Number, Op, LParen, RParen, End } kind;
    QString text;
};

// Example: "[qty] >= 5 and name like 'A%'" gives Ident qty, Op >=, Number 5, Op and, Ident name,
// Op like, Text A%, End.
QVector<Token> tokenize(const QString &s)
{
    QVector<Token> out;
    int i = 0;
    const int n = s.size();
    // fail always throws, so the scan never goes on after a reported error.
    auto fail = [&](const QString &why) {
        throw DbError(QStringLiteral("Bad filter \"%1\": %2").arg(s, why));
    };
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('(')) {
            out.push_back({Token::LParen, QStringLiteral("(")});
            ++i;
        } else if (c == QLatin1Char(')')) {
            out.push_back({Token::RParen, QStringLiteral(")")});
            ++i;
        } else if (c == QLatin1Char('\'')) {
            QString text;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == QLatin1Char('\'')) {
                    // Two quotes in a row inside a text stand for one quote: 'it''s' gives it's.
                    if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                text += s[i++];
            }
            if (!closed)
                fail(QStringLiteral("unterminated text"));
            out.push_back({Token::Text, text});
        } else if (c == QLatin1Char('[')) {
            // A bracketed name runs to the first ']' with no escaping, so it may hold spaces or
            // operator characters.
            const int end = s.indexOf(QLatin1Char(']'), i);
            if (end < 0)
                fail(QStringLiteral("unterminated field name"));
            out.push_back({Token::Ident, s.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c == QLatin1Char('=') ) {
            out.push_back({Token::Op, QStringLiteral("=")});
            ++i;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
            QString op(c);
            // A second character is taken only for <=, >= and <>; "><" becomes two operators,
            // which the parser then refuses.
            if (i + 1 < n && (s[i + 1] == QLatin1Char('=') || (c == QLatin1Char('<') && s[i + 1] == QLatin1Char('>'))))
                op += s[++i];
            ++i;
            out.push_back({Token::Op, op});
        } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && i + 1 < n && s[i + 1].isDigit())) {
            int j = i + 1;
            while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.')))
                ++j;
            out.push_back({Token::Number, s.mid(i, j - i)});
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i + 1;
            // Dots belong to a word, so "t.name" is one field name.
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_') || s[j] == QLatin1Char('.')))
                ++j;
            const QString word = s.mid(i, j - i);
            const QString lower = word.toLower();
            // The four keywords match without case and are stored lower-cased, which isOp relies
            // on.
            if (lower == QLatin1String("like") || lower == QLatin1String("and") || lower == QLatin1String("or")
                || lower == QLatin1String("not"))
                out.push_back({Token::Op, lower});
            else
                out.push_back({Token::Ident, word});
            i = j;
        } else {
            fail(QStringLiteral("unexpected character '%1'").arg(c));
        }
    }
    // The End token lets peek look one past the last real token without a bounds check; the parser
    // never moves beyond it.
    out.push_back({Token::End, QString()});
    return out;
}

class Parser {
public:
    Parser(const QString &src, QVector<Token> toks) : m_src(src), m_t(std::move(toks)) {}

    std::shared_ptr<const Node> parseAll()
    {
        // Whatever follows a full expression is an error: "a = 1 b" parses a = 1, then fails at
        // 'b'.
        auto n = parseOr();
        if (peek().kind != Token::End)
            fail(QStringLiteral("unexpected '%1'").arg(peek().text));
        return n;
    }

private:
    const Token &peek() const { return m_t[m_i]; }
    bool isOp(const char *op) const { return peek().kind == Token::Op && peek().text == QLatin1String(op); }
    [[noreturn]] void fail(const QString &why) const
    {
        throw DbError(QStringLiteral("Bad filter \"%1\": %2").arg(m_src, why));
    }

    // Terms collect into one flat node rather than nesting: "a=1 or b=2 or c=3" gives one Or with
    // three children.
    std::shared_ptr<const Node> parseOr()
    {
        auto first = parseAnd();
        if (!isOp("or"))
            return first;
        auto n = std::make_shared<Node>();
        n->kind = Node::Or;
        n->children.push_back(first);
        while (isOp("or")) {
            ++m_i;
            n->children.push_back(parseAnd());
        }
        return n;
    }

    // Being called from parseOr, "and" binds tighter: "a=1 or b=2 and c=3" is a=1 or (b=2 and
    // c=3).
    std::shared_ptr<const Node> parseAnd()
    {
        auto first = parseFactor();
        if (!isOp("and"))
            return first;
        auto n = std::make_shared<Node>();
        n->kind = Node::And;
        n->children.push_back(first);
        while (isOp("and")) {
            ++m_i;
            n->children.push_back(parseFactor());
        }
        return n;
    }

    std::shared_ptr<const Node> parseFactor()
    {
        // Parsing, matching and freeing a filter recurse once a level; a filter nested deeper
        // than any person writes is refused before the stack runs out.
        if (m_depth >= kMaxDepth)
            fail(QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth));
        ++m_depth;
        // Leave undoes the increment on every way out, including the throw from fail.
        struct Leave {
            int &depth;
            ~Leave() { --depth; }
        } leave{m_depth};
        // "not" takes one factor only: "not a=1 and b=2" reads as (not a=1) and b=2.
        if (isOp("not")) {
            ++m_i;
            auto n = std::make_shared<Node>();
            n->kind = Node::Not;
            n->children.push_back(parseFactor());
            return n;
        }
        // Parentheses only group: the inner node is returned itself, with no node of its own.
        if (peek().kind == Token::LParen) {
            ++m_i;
            auto inner = parseOr();
            if (peek().kind != Token::RParen)
                fail(QStringLiteral("missing ')'"));
            ++m_i;
            return inner;
        }
        auto n = std::make_shared<Node>();
        n->kind = Node::Compare;
        n->left = parseOperand();
        // The keywords are Op tokens too, so they are refused here: "a and b" fails because 'and'
        // follows a bare operand.
        if (peek().kind != Token::Op || peek().text == QLatin1String("and") || peek().text == QLatin1String("or")
            || peek().text == QLatin1String("not"))
            fail(QStringLiteral("a comparison is missing its operator"));
        n->op = peek().text;
        ++m_i;
        n->right = parseOperand();
        return n;
    }

    Operand parseOperand()
    {
        const Token &t = peek();
        Operand o;
        switch (t.kind) {
        case Token::Ident:
            o.kind = Operand::Field;
            break;
        case Token::Text:
            o.kind = Operand::Text;
            break;
        case Token::Number:
            o.kind = Operand::Number;
            // A number is converted once here; its text is kept as well for comparisons.
            o.number = t.text.toDouble();
            break;
        default:
            fail(QStringLiteral("expected a field, text or number"));
        }
        o.text = t.text;
        ++m_i;
        return o;
    }

    static constexpr int kMaxDepth = 256;

    QString m_src;
    QVector<Token> m_t;
    int m_i = 0;
    int m_depth = 0;
};

struct Resolved {
    QString text;
    bool isNull = false;
    bool numeric = false;   // a number literal takes part
};

// A name the lookup does not know raises an error instead of matching nothing; a null or invalid
// value becomes an empty text.
Resolved resolve(const Operand &o, const FieldLookup &lookup)
{
    Resolved r;
    if (o.kind == Operand::Field) {
        bool found = false;
        const QVariant v = lookup(o.text, &found);
        if (!found)
            throw DbError(QStringLiteral("Field '%1' not found").arg(o.text));
        r.isNull = !v.isValid() || v.isNull();
        r.text = r.isNull ? QString() : v.toString();
    } else {
        r.text = o.text;
        r.numeric = o.kind == Operand::Number;
    }
    return r;
}

bool compare(const Node &n, const FieldLookup &lookup, bool ci)
{
    const Resolved a = resolve(n.left, lookup);
    const Resolved b = resolve(n.right, lookup);
    // "like" always works on text, whatever the operands are.
    if (n.op == QLatin1String("like"))
        return likeMatch(a.text, b.text, ci);
    int cmp;
    bool okA = false, okB = false;
    const double da = a.text.trimmed().toDouble(&okA);
    const double db = b.text.trimmed().toDouble(&okB);
    // Example: [qty] > 10 with qty "9" compares 9 with 10 as numbers and is false, while '9' >
    // '10' compares texts and is true.
    if ((a.numeric || b.numeric) && okA && okB)
        cmp = da < db ? -1 : (da > db ? 1 : 0);
    else
        cmp = a.text.compare(b.text, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
    if (n.op == QLatin1String("="))
        return cmp == 0;
    if (n.op == QLatin1String("<>"))
        return cmp != 0;
    if (n.op == QLatin1String("<"))
        return cmp < 0;
    if (n.op == QLatin1String(">"))
        return cmp > 0;
    if (n.op == QLatin1String("<="))
        return cmp <= 0;
    // The tokenizer makes no other operators and the parser refuses the keywords, so only ">="
    // reaches this line.
    return cmp >= 0;
}

} // namespace

// A blank text gives nullptr, which callers take as no filter; each call builds a new tree.
std::shared_ptr<const Node> parse(const QString &text)
{
    if (text.trimmed().isEmpty())
        return nullptr;
    return Parser(text, tokenize(text)).parseAll();
}

// Or and And stop at the first child that settles the result, so later children are not resolved:
// "a=1 or [nosuch]=2" matches a record with a=1 and raises nothing.
bool matches(const Node &node, const FieldLookup &lookup, bool caseInsensitive)
{
    switch (node.kind) {
    case Node::Or:
        for (const auto &c : node.children)
            if (matches(*c, lookup, caseInsensitive))
                return true;
        return false;
    case Node::And:
        for (const auto &c : node.children)
            if (!matches(*c, lookup, caseInsensitive))
                return false;
        return true;
    case Node::Not:
        return !matches(*node.children.front(), lookup, caseInsensitive);
    case Node::Compare:
        return compare(node, lookup, caseInsensitive);
    }
    return false;
}

bool likeMatch(const QString &text, const QString &pattern, bool caseInsensitive)
{
    // Iterative wildcard match with backtracking to the last %.
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    int t = 0, p = 0, starP = -1, starT = 0;
    const int tn = text.size(), pn = pattern.size();
    while (t < tn) {
        if (p < pn && pattern[p] == QLatin1Char('%')) {
            starP = p++;
            starT = t;
        } else if (p < pn && (pattern[p] == QLatin1Char('_')
                              || QStringView(pattern).mid(p, 1).compare(QStringView(text).mid(t, 1), cs) == 0)) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing % marks match an empty rest: "abc" like "abc%" is true, and an empty text matches
    // only a pattern made of % marks.
    while (p < pn && pattern[p] == QLatin1Char('%'))
        ++p;
    return p == pn;
}

} // namespace db::RecordFilter
