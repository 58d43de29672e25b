#pragma once
// A host database for the bills tests, with strict MariaDB sessions (no silent truncation)
// and small readers for the totals the tests compare.

#include "tests/support/TestDb.h"

#include "common/DBFun.h"
#include "common/Desk.h"

#include <initializer_list>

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
    // The desk rule code is handed: the fixture's connection, database type and user.
    TDesk desk() { return TDesk{conn(), dm().DBType, dm().UserID}; }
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
    // The rows of the selects as one comparable text: columns joined by "|", a "--" line after
    // each select.
    QString rowsText(std::initializer_list<const char *> selects)
    {
        QStringList out;
        for (const char *sql : selects) {
            db::TUniQuery q(&conn());
            q.SetSQL(QString::fromUtf8(sql));
            q.Open();
            for (q.First(); !q.Eof(); q.Next()) {
                QStringList row;
                for (int i = 0; i < q.FieldCount(); ++i)
                    row << q.Value(i).toString();
                out << row.join(QLatin1Char('|'));
            }
            out << QStringLiteral("--");
        }
        return out.join(QLatin1Char('\n'));
    }
};

} // namespace bills_test
