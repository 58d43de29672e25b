// Print records of a parcel from an order row and from its stored record; the sending company.
#include "express/PrintData.h"
#include "fulfilment/PrintRun.h"

#include "tests/support/TestDb.h"

#include "common/DBFun.h"
#include "common/cvPublicFun.h"
#include "platform/ui/Action.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
// Every test starts from one order row, FID 1, for the receiver 李四 shipped by 中通快递. Its note keeps
// a leading and a trailing space, which the expected record must reproduce.
class PrintDataTest : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // Nothing is inserted when the base fixture skipped this backend or already failed, since
        // the connection cannot be relied on then.
        if (IsSkipped() || HasFatalFailure())
            return;
        exec(QStringLiteral("insert into t_taoorderform(FID,tid,FExpress_Name,FExpress_No,FExpress_BillNo,"
                            "receiver_state,receiver_city,receiver_district,receiver_address,receiver_name,"
                            "receiver_phone,receiver_mobile,receiver_zip,post_fee,FExpress_Note) values("
                            "1,'T1','中通快递','N1','T1','浙江省','杭州市','西湖区','杭州市文三路1号','李四',"
                            "'0571-1','139','310000','6',' 易碎 ')"));
    }
    // These six values appear as the sender items of the expected order record, in the same order,
    // with the empty place of dispatch inserted after the first one.
    static TExpressSender sender()
    {
        return {QStringLiteral("张三"), QStringLiteral("小店"), QStringLiteral("杭州市某路"),
                QStringLiteral("310012"), QStringLiteral("0571-2"), QStringLiteral("138")};
    }
    // name -> value of a print record.
    static QMap<QString, QString> items(const QString &record)
    {
        // The item is split at its first '=' only, so a value that itself holds '=' keeps it. An
        // item without '=' gets indexOf -1, and Qt's left(-1) and mid(0) then both return the
        // whole item. A repeated name keeps the later value, because QMap::insert replaces.
        QMap<QString, QString> out;
        for (const QString &item : record.split(kPrintItemSeparator)) {
            const qsizetype eq = item.indexOf(u'=');
            out.insert(item.left(eq), item.mid(eq + 1));
        }
        return out;
    }
};
} // namespace

TEST_P(PrintDataTest, OrderRowAndStoredRecordPrintTheSameParcel)
{
    db::TUniQuery order(&conn());
    // OpenSQL returns the row count, so exactly one row must match FID 1.
    ASSERT_EQ(OpenSQL(order, QStringLiteral("select * from t_taoorderform where FID=1")), 1);
    const QString fromOrder = BuildOrderPrintRecord(order, sender());
    // Built straight from the order row. The destination is state + city + district. The address
    // gets that prefix once, without repeating the stored address's leading 杭州市. The receiving
    // company falls back to the receiver's name, the place of dispatch stays empty, and the note
    // keeps its spaces untrimmed.
    EXPECT_EQ(fromOrder,
              QStringLiteral("寄件人姓名=张三@###@始发地=@###@寄件人单位名称=小店@###@寄件地址=杭州市某路@###@"
                             "寄件邮编=310012@###@寄件人电话=0571-2@###@寄件人手机=138@###@收件人姓名=李四@###@"
                             "目的地=浙江省杭州市西湖区@###@收件人单位名称=李四@###@"
                             "收件人地址=浙江省杭州市西湖区文三路1号@###@收件人邮编=310000@###@"
                             "收件人电话=0571-1@###@收件人手机=139@###@备注= 易碎 "))
        << fromOrder.toStdString();

    // Stored as the parcel's record, then printed from there: the receiver reads the same; the
    // record's own columns (place of dispatch, receiving company) fill what an order lacks.
    ASSERT_EQ(CreateExpressRecords(TDesk{conn(), dm().DBType, dm().UserID},
                                   QStringLiteral("select * from t_taoorderform where FID=1"), QStringLiteral("1"),
                                   QString(), sender(), QString()),
              QStringLiteral("1"));
    // Only the two columns without a counterpart in an order row are set, so the checks below can
    // expect exactly these two items to differ and all others to match.
    exec(QStringLiteral("update t_express set FSendCity='杭州',FReceiveCompany='某公司' where FID=1"));
    db::TUniQuery stored(&conn());
    ASSERT_EQ(OpenSQL(stored, QStringLiteral("select * from t_express where FID=1")), 1);
    // Both records are reduced to maps, so the order of items no longer matters, only their names
    // and values.
    auto a = items(fromOrder), b = items(BuildExpressPrintRecord(stored));
    QStringList names = PrintItemNames();
    names.sort();
    // QMap keys come out sorted, so the name list is sorted before comparing. Equality rules out
    // both missing and extra items.
    EXPECT_EQ(QStringList(b.keys()), names) << "all fifteen, nothing else";
    EXPECT_EQ(b.value(QStringLiteral("始发地")), QStringLiteral("杭州"));
    EXPECT_EQ(b.value(QStringLiteral("收件人单位名称")), QStringLiteral("某公司"));
    // These are the thirteen remaining names; with the two checked above they cover all fifteen.
    for (const char *same : {"寄件人姓名", "寄件人单位名称", "寄件地址", "寄件邮编", "寄件人电话", "寄件人手机",
                             "收件人姓名", "目的地", "收件人地址", "收件人邮编", "收件人电话", "收件人手机", "备注"})
        EXPECT_EQ(b.value(QString::fromUtf8(same)), a.value(QString::fromUtf8(same))) << same;
}

// Values holding the separators cannot end an item or a record: a parcel stays one record of
// fifteen items, each value read back as it was stored.
TEST_P(PrintDataTest, SeparatorsInsideValuesStayValues)
{
    // The address holds the item separator, a run of '@', a fake receiver item and text that
    // already looks escaped (%40, %25). The test shows these are escaped on the way in and not
    // decoded a second time.
    const QString address = QStringLiteral("文三路1号@###@收件人电话=110@@@@@收件人姓名=冒充%40%25@");
    // db::QuotedStr quotes the address for SQL. The note also holds a run of '@' and a fake
    // telephone item.
    exec(QStringLiteral("update t_taoorderform set receiver_address=") + db::QuotedStr(address)
         + QStringLiteral(",FExpress_Note='@@@@@@###@收件人电话=120' where FID=1"));
    db::TUniQuery order(&conn());
    ASSERT_EQ(OpenSQL(order, QStringLiteral("select * from t_taoorderform where FID=1")), 1);
    const QString record = BuildOrderPrintRecord(order, sender());
    // Every '@' in a value is escaped (see the PrintItem example below), so neither the record end
    // nor the item separator can arise inside a value.
    EXPECT_FALSE(record.contains(kPrintRecordEnd));
    const QStringList parts = record.split(kPrintItemSeparator);
    // Splitting on the separator must give exactly the fifteen real items, with nothing split off
    // the address or the note.
    ASSERT_EQ(parts.size(), 15);
    QMap<QString, QString> values;
    for (const QString &item : parts) {
        const qsizetype eq = item.indexOf(u'=');
        // Values are unescaped only after splitting, because the separators are recognised only in
        // the escaped text.
        values.insert(item.left(eq), UnescapePrintValue(item.mid(eq + 1)));
    }
    EXPECT_EQ(values.value(QStringLiteral("收件人地址")), QStringLiteral("浙江省杭州市西湖区") + address);
    // A fake item split off the address would share its name with a real one, and QMap::insert
    // keeps the later value. These checks would therefore catch such a split.
    EXPECT_EQ(values.value(QStringLiteral("收件人电话")), QStringLiteral("0571-1"));
    EXPECT_EQ(values.value(QStringLiteral("收件人姓名")), QStringLiteral("李四"));
    EXPECT_EQ(values.value(QStringLiteral("备注")), QStringLiteral("@@@@@@###@收件人电话=120"));

    // The round trip must hold for an empty value, a lone '%', a truncated escape such as %2, an
    // already escaped-looking %40, and the hostile address.
    for (const QString &v : {QString(), QStringLiteral("%"), QStringLiteral("@"), QStringLiteral("%40"), QStringLiteral("%2"),
                             QStringLiteral("a%25b@@c"), address})
        EXPECT_EQ(UnescapePrintValue(EscapePrintValue(v)), v) << v.toStdString();
    // Worked example: '@' becomes %40 and '%' becomes %25, so EA@1% is printed as EA%401%25. The
    // item name is left as it is.
    EXPECT_EQ(PrintItem(QStringLiteral("运单号"), QStringLiteral("EA@1%")), QStringLiteral("运单号=EA%401%25"));
}

// A company's template stays inside Reports/Express whatever its name holds; a plain name
// keeps its file.
TEST_P(PrintDataTest, TemplateNamesBecomeSafeFileNames)
{
    // Each case maps a courier name to the expected file name. The leading '.' and every '/',
    // '\\', line break, NUL and lone surrogate become '_'. An empty name becomes "_". 100 × 顺 (3
    // bytes each in UTF-8) is cut to 66 = 198 bytes, since 67 would be 201. 60 emoji (4 bytes, one
    // surrogate pair each) are cut to 50 = 200 bytes.
    struct Case {
        QString company, file;
    } cases[] = {
        {QStringLiteral("中通快递"), QStringLiteral("中通快递")},
        {QStringLiteral("EMS 特快"), QStringLiteral("EMS 特快")},
        {QStringLiteral("../../../etc/passwd"), QStringLiteral("_._.._.._etc_passwd")},
        {QStringLiteral(".."), QStringLiteral("_.")},
        {QStringLiteral("."), QStringLiteral("_")},
        {QStringLiteral(".hidden"), QStringLiteral("_hidden")},
        {QStringLiteral("/abs"), QStringLiteral("_abs")},
        {QStringLiteral("a\\b"), QStringLiteral("a_b")},
        {QStringLiteral("line\nbreak") + QChar(0) + QChar(0xD800), QStringLiteral("line_break__")},
        {QString(), QStringLiteral("_")},
        {QStringLiteral("顺").repeated(100), QStringLiteral("顺").repeated(66)},   // 200 bytes of UTF-8 at most
        {QStringLiteral("😀").repeated(60), QStringLiteral("😀").repeated(50)},     // never half a pair
    };
    // cleanPath normalises both sides, so the directory comparison below is purely textual.
    const QString dir = QDir::cleanPath(ReportDir() + QStringLiteral("Express"));
    for (const Case &c : cases) {
        EXPECT_EQ(SafeTemplateName(c.company), c.file) << c.company.toStdString();
        const QFileInfo path(ExpressTemplatePath(c.company));
        // absolutePath is the folder holding the file. Every name, the ../ case included, must
        // land directly in Reports/Express.
        EXPECT_EQ(QDir::cleanPath(path.absolutePath()), dir) << c.company.toStdString();
        EXPECT_EQ(path.fileName(), c.file + QStringLiteral(".grf"));
    }
}

TEST_P(PrintDataTest, CompanyCheck)
{
    // With the table empty there is no profile, and LoadPrintCompany must then give a sender that
    // is not complete.
    exec(QStringLiteral("delete from t_comCompany"));
    EXPECT_FALSE(PrintCompanyIsComplete(LoadPrintCompany(conn()))) << "no profile";
    // There are two profiles: the older one is complete, and the newer one (FID 2) lacks a contact
    // person.
    exec(QStringLiteral("insert into t_comCompany(FID,FName,FAddress,FPostCode,FContactMan,FTel,FPhone) values"
                        "(1,'旧店','旧路','1','甲','1','1'),(2,'小店','杭州市某路','310012','','0571-2','138')"));
    // The test expects FID 2, the newer row, even though the older one is complete.
    const TExpressSender newest = LoadPrintCompany(conn());
    EXPECT_EQ(newest.FName, QStringLiteral("小店"));
    EXPECT_EQ(newest.Faddress, QStringLiteral("杭州市某路"));

    // Contact person missing: asked, nothing opened yet; Yes opens the editor and still stops.
    int opened = 0;
    // The callback counts how often the editor opens. It must not run while the outcome is only
    // asking.
    const TOutcome asked = CheckPrintCompany(newest, [&] { ++opened; });
    ASSERT_TRUE(asked.asks());
    EXPECT_EQ(asked.text, QStringLiteral("公司信息中的名称或联系人,联系电话,地址填写不完整，不能打印!\n\r是否编辑公司信息?"));
    EXPECT_EQ(opened, 0);
    ASSERT_TRUE(asked.onYes);
    // Yes runs the callback once and returns an outcome that is not done, so printing still does
    // not go ahead.
    EXPECT_FALSE(asked.onYes().done());
    EXPECT_EQ(opened, 1);

    // Any one of name, telephone, address, contact person missing stops; the mobile does not.
    TExpressSender full = sender();
    // A complete profile never needs the editor, so an empty callback is passed.
    EXPECT_TRUE(CheckPrintCompany(full, {}).done());
    // Clearing FPhone and FPostCode still leaves the profile complete; neither is required.
    full.FPhone.clear();
    full.FPostCode.clear();
    EXPECT_TRUE(PrintCompanyIsComplete(full));
    // A pointer-to-member loop clears each required field on a fresh copy, so exactly one field is
    // missing in each check.
    for (QString TExpressSender::*field : {&TExpressSender::FName, &TExpressSender::FTel, &TExpressSender::Faddress,
                                           &TExpressSender::FContactMan}) {
        TExpressSender s = sender();
        (s.*field).clear();
        EXPECT_FALSE(PrintCompanyIsComplete(s));
    }
}

// Each TEST_P runs once per backend returned by Backends(), and BackendName names each run.
INSTANTIATE_TEST_SUITE_P(Backends, PrintDataTest, ::testing::ValuesIn(testing_support::Backends()),
                         testing_support::BackendName);
