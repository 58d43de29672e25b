#pragma once
// The host without a window, for scripts and cron:
//   vuziv-host --home DIR download [--status S] [--from T] [--to T] [--token-file FILE]
//   vuziv-host --home DIR list [--tab 待发货] [--seller NICK] [--text T] [--csv]
// Progress goes to stderr, the result to stdout; any failure exits non-zero with a message
// (3: Taobao no longer accepts the token).

namespace hostapp {

// True when the arguments name a command ("download" or "list").
bool IsCommandLine(int argc, char **argv);
int RunCommandLine(int argc, char **argv);

} // namespace hostapp
