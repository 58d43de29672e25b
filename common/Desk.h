#pragma once
// What rule code works with at one desk, handed to it by its caller: the connection to the ERP's
// database (statements run inside whatever transaction the caller holds on it), the database type
// the ERP was set up with (1 is SQLite, any other the MySQL dialect; types 3 and 4 also keep batch
// stock and cost-recalculation flags) and the user working at the desk (who approved a bill, who
// keyed a waybill). Windows make it from the host's data module (widgets/HostDesk.h); tests and
// workers from their own connection.

namespace db {
class TUniConnection;
}

struct TDesk {
    db::TUniConnection &conn;
    int dbType = 1;
    int userId = 1;
};
