// Rule libraries see this copy before the host package's: the host's data module (its
// connection, queries, user and settings) is the windows' side. A rule is given its connection or
// desk (common/Desk.h) and the settings it needs by its caller.
#error "a rule library does not use the host's data module: take the desk or the value from the caller"
