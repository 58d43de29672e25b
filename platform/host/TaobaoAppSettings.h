#pragma once
// The Taobao application the host is set up with (corv.ini, see HostSettings.h). Apart, so that
// the Taobao client sees the application without the host's database settings.

#include "platform/Export.h"

#include <QString>

namespace host {

struct VUZ_PLATFORM_EXPORT TaobaoAppSettings {
    QString appKey = QStringLiteral("40917263");
    QString appSecret = QStringLiteral("5c1e0b7a93d24f68a0e7b3c912d4f5e6");
    QString oauthHost = QStringLiteral("https://oauth.taobao.com");
    QString restEndpoint = QStringLiteral("https://eco.taobao.com/router/rest?");
    QString redirectUri = QStringLiteral("https://vuziv.example.com/taobao/callback");
    QString caBundle;   // empty: the system's CA bundle
};

} // namespace host
