#pragma once
// A host database for the bills tests, with strict MariaDB sessions (no silent truncation)
// and small readers for the totals the tests compare.

#include "tests/support/TestDb.h"

#include "common/DBFun.h"

namespace bills_test {

class BillsFixture : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!isSQLite())
            exec(QStringLiteral("SET SESSION sql_mode='STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_BACKSLASH_ESCAPES,NO_ENGINE_SUBSTITUTION'"));
    }
    // The first column of the first row of a select, or an invalid value when there is none.
    QVariant value(const QString &sql)
    {
        db::TUniQuery q(&conn());
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() ? QVariant() : q.Value(0);
    }
    double num(const QString &sql) { return VarAsFloat(value(sql)); }
    QString text(const QString &sql) { return VarAsStr(value(sql)); }
    int count(const QString &table, const QString &where = QStringLiteral("1=1"))
    {
        return VarAsInt(value(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where ") + where));
    }
};

} // namespace bills_test
