// Every QtSql header starts by including this one, and every header of the database layer
// (platform/db, common/DBFun.h) includes QtSql. A protocol library sees this copy before Qt's.
#ifdef VUZ_PROTOCOL_LIBRARY
#error "a protocol library does not use the database: the store of what it answers belongs in vuz_orders"
#endif
#include_next <QtSql/qtsqlglobal.h>
