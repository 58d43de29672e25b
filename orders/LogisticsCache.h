#pragma once
// The shop's cache of Taobao's logistics companies in t_taologisticscompany: the refresh rule
// (at most once per 15 days, or whenever the cache is empty), the refresh and the list the
// express picker shows.

#include "common/DBFun.h"
#include "taobao/cvTaobaoLogistics.h"

#include <functional>
#include <vector>

namespace db { class TUniConnection; }

// qryExpress: the host's express companies, then every cached company not already among them.
QString ExpressListSQL();

// The test of the refresh stamp: rows when the stamp is more than 15 days old (NULL counts as
// 2010-11-12).
QString LogisticsStampSQL(const TDBFun &dbFun);
// True when the stamp is old or the cache is empty, as read on conn.
bool LogisticsRefreshDue(db::TUniConnection &conn, const TDBFun &dbFun);

// Writes every company of the answer (found by code: a known one updated, a new one inserted)
// and stamps the refresh, as one guarded unit of work on conn: a company that cannot be written
// leaves the cache and the stamp as they were and raises db::DbError.
void SaveLogisticsCompanies(db::TUniConnection &conn, const TSuperObject &answer, const TDBFun &dbFun);

// The call of taobao.logistics.companies.get; the window and the tests choose how it travels.
using TCompaniesFetch = std::function<TTopAnswer(const QString &method, const QStringList &items)>;
// Refreshes the cache on conn when due. Answers the text of the information box for a Taobao error
// ("获取物流信息失败,错误代码:" and the code) or a refresh that could not be saved
// ("保存物流公司失败,已全部撤销:" and the database's words), else "".
QString RefreshLogisticsCompanies(db::TUniConnection &conn, const TDBFun &dbFun, const TCompaniesFetch &fetch);
