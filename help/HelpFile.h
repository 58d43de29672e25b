#pragma once
// The help pages: one window over the pages of the home's Help folder, one page per topic.

#include <QString>

// Opens the help page of a topic; shows "没有找到对应的帮助文档" when there is none.
bool ShowHelp(const QString &topic);
