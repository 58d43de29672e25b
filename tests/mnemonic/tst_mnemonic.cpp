// Mnemonic codes of names: the table lookups, the special GBK rows, the option bits and the cut.
#include "common/IMCode.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

QByteArray gbk(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int x : bytes)
        b.append(char(x));
    return b;
}

struct NameCase {
    const char *name;   // UTF-8
    const char *code;
};

TEST(MnemonicCode, NamesOfTheShop)
{
    const NameCase cases[] = {
        {"中国", "ZG"},
        {"博士软件", "BSRJ"},
        {"茶叶 Tea-2", "CYTEA2"},        // Latin upper-cased, blank and hyphen dropped
        {"奶粉①", "NF1"},                // circled number
        {"ａｂ１", "ab1"},                // full-width letters keep their case
        {"衣服、鞋", "YF?X"},             // GBK punctuation has no syllable
        {"", ""},
        {"行长乐重啊", "HZLZA"},          // the readings chosen for polyphones
        {"ⅱ⒓⑸⑩㈢Ⅻ", "212510312"},       // numbered symbols of row 0xA2
        {"αΩβ", "AOB"},                 // Greek of row 0xA6, capitals and small letters
        {"θψ", "THPS"},
        {"（A）【b】", "A?B?"},        // full-width brackets dropped, GBK brackets marked
        {"Cafe😀x", "CAFEX"},            // outside GBK: "?" bytes, dropped as punctuation
        {"Café", "CAF?"},                // é is a GBK pinyin-row symbol without a syllable
        {"謝謝", "XX"},                  // traditional characters of GBK
        {"嗯", "E"},                     // interjection read by its listed syllable
        {"〇", "?"},                     // a GBK symbol outside the character rows
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetMnemonicCode(QString::fromUtf8(c.name)), QString::fromLatin1(c.code)) << c.name;
}

TEST(MnemonicCode, CutAt255)
{
    const QString name = QString(300, QChar(u'中'));
    EXPECT_EQ(GetMnemonicCode(name), QString(255, QLatin1Char('Z')));
    EXPECT_EQ(GetMnemonicCode(QString(255, QLatin1Char('a'))).size(), 255);
}

// A long name costs what the 255 characters of its code need, also when most of it has no GBK
// code (each such character used to cost a converter restart: 100,000 emoji took seconds).
TEST(MnemonicCode, LongNamesOutsideGbkStayCheap)
{
    const QString emoji = QString::fromUtf8("😀");
    const QString thai = QString::fromUtf8("ก");   // in the BMP, not in GBK
    struct Case {
        QString name;
        QString code;
    } cases[] = {
        {emoji.repeated(100000) + QStringLiteral("ab"), QStringLiteral("AB")},
        {thai.repeated(100000) + QStringLiteral("中"), QStringLiteral("Z")},
        {QString(QChar(0xD83D)).repeated(100000) + QStringLiteral("x"), QStringLiteral("X")},   // halves of pairs
        {QStringLiteral("中").repeated(100000) + emoji.repeated(100000), QString(255, QLatin1Char('Z'))},
        {(emoji + QStringLiteral("中")).repeated(300), QString(255, QLatin1Char('Z'))},
    };
    QElapsedTimer timer;
    timer.start();
    for (const Case &c : cases)
        EXPECT_EQ(GetMnemonicCode(c.name), c.code) << c.name.left(4).toStdString();
    // Seconds before; a loose bound that still tells the two apart on a busy machine.
    EXPECT_LT(timer.elapsed(), 1500);
}

TEST(NameToPinyinOptions, OptionBits)
{
    const QByteArray zhongguo = ToGBK(QStringLiteral("中国 a-1"));
    EXPECT_EQ(NameToPinyin(zhongguo, 0, 255), QStringLiteral("ZGA1"));
    EXPECT_EQ(NameToPinyin(zhongguo, pyFullSyllable, 255), QStringLiteral("ZHONGGUOA1"));
    EXPECT_EQ(NameToPinyin(zhongguo, pyKeepAll, 255), QStringLiteral("ZG A-1"));
    EXPECT_EQ(NameToPinyin(zhongguo, -1, 255), QString());
    EXPECT_EQ(NameToPinyin(zhongguo, pyFullSyllable, 4), QStringLiteral("ZHON"));

    // Full-width punctuation only with option 4.
    const QByteArray fw = ToGBK(QStringLiteral("！ｚ"));
    EXPECT_EQ(NameToPinyin(fw, 0, 255), QStringLiteral("z"));
    EXPECT_EQ(NameToPinyin(fw, pyKeepAll, 255), QStringLiteral("!z"));

    // A code without a syllable: "?" only with option 2.
    const QByteArray dun = ToGBK(QStringLiteral("、"));
    ASSERT_EQ(dun, gbk({0xA1, 0xA2}));
    EXPECT_EQ(NameToPinyin(dun, 0, 255), QString());
    EXPECT_EQ(NameToPinyin(dun, pyMarkUnknown, 255), QStringLiteral("?"));
}

TEST(NameToPinyinOptions, RawBytes)
{
    struct Case {
        QByteArray bytes;
        int options;
        const char *out;
    } cases[] = {
        {gbk({0xA2, 0xA0}), pyMarkUnknown, "?"},      // row 0xA2 below its table
        {gbk({0xA2, 0xA0}), 0, ""},
        {gbk({0xA2, 0xAB}), pyMarkUnknown, ""},       // a gap of the table gives nothing
        {gbk({0xA2, 0xF1}), 0, "1"},                  // Ⅰ
        {gbk({0xA2, 0xFC}), 0, "12"},                 // Ⅻ
        {gbk({0xA3, 0xC1}), 0, "A"},
        {gbk({0xA3, 0xE1}), 0, "a"},
        {gbk({0xA3, 0xB0}), 0, "0"},
        {gbk({0xA6, 0xA8}), 0, "TH"},                 // Θ
        {gbk({0xA6, 0xD8}), 0, "O"},                  // ω
        {gbk({0xA6, 0xB9}), pyMarkUnknown, "?"},      // row 0xA6 outside the letters
        {gbk({0xA6, 0xB9}), 0, ""},
        {gbk({'a', 0xD6}), pyMarkUnknown, "A"},       // a lead byte at the end is dropped
        {gbk({0xD6, 0x30, 'b'}), pyKeepAll, "0B"},    // a lead byte before a low byte: single bytes
        {gbk({0xB0, 0xA1}), pyFullSyllable, "A"},     // 啊, the first GB2312 character
        {gbk({0xFE, 0xFE}), pyMarkUnknown, "?"},      // beyond the characters
    };
    for (const auto &c : cases)
        EXPECT_EQ(NameToPinyin(c.bytes, c.options, 255), QString::fromLatin1(c.out))
            << c.bytes.toHex().constData() << " options " << c.options;
}

TEST(MnemonicTable, Shape)
{
    EXPECT_EQ(imcode::SyllableCount, 405);
    EXPECT_STREQ(imcode::Syllables[1], "a");
    EXPECT_STREQ(imcode::Syllables[6], "ba");
    EXPECT_STREQ(imcode::Syllables[401], "jv");
    EXPECT_STREQ(imcode::Syllables[405], "nv");
    int filled = 0;
    for (unsigned short v : imcode::CodeTable) {
        ASSERT_LE(v, 405);
        filled += v != 0;
    }
    // GB2312's 6,763 characters and GBK's additions, each with one syllable.
    EXPECT_GT(filled, 20700);
    EXPECT_LT(filled, 21100);
}

} // namespace
