// SQLite's own interface, refused in a protocol library like the database layer (see
// QtSql/qtsqlglobal.h here).
#ifdef VUZ_PROTOCOL_LIBRARY
#error "a protocol library does not use the database: the store of what it answers belongs in vuz_orders"
#endif
#include_next <sqlite3.h>
