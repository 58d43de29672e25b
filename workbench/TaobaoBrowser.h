#pragma once
// The embedded browser of the login window, as small as the login needs: go to an address,
// tell the current address, forget the session. The real one is a Qt WebEngine view; tests
// put a scripted one in its place.

#include <QString>
#include <functional>
#include <memory>

class QWidget;

class ITaobaoBrowser {
public:
    virtual ~ITaobaoBrowser() = default;
    virtual QWidget *widget() = 0;
    virtual void Navigate(const QString &address) = 0;
    virtual QString CurrentAddress() const = 0;
    // Cookies, cache and session of the engine, so that Taobao asks for the account again.
    virtual void ClearSession() = 0;
};

// Makes the browser of the next login window; the WebEngine view unless replaced.
using TBrowserFactory = std::function<std::unique_ptr<ITaobaoBrowser>(QWidget *parent)>;
TBrowserFactory &TaobaoBrowserFactory();

// The WebEngine view. caBundle: certificates of that file are trusted besides the system's
// (the local Taobao stand-in's demo CA).
std::unique_ptr<ITaobaoBrowser> MakeWebEngineBrowser(QWidget *parent, const QString &caBundle);
