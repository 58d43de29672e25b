#pragma once
// Qt's own texts in Chinese: the standard buttons of message boxes (确定, 是, 否, 取消), the file
// and print dialogs, the calendar of the date pickers. The host's own texts are Chinese already.

class QCoreApplication;

namespace hostapp {

// Installs Qt's Chinese translations (Debian package qt6-translations-l10n) into the application
// and makes Chinese (China) the default locale. False when the translations are not installed:
// the windows then work with Qt's English standard texts.
bool InstallQtChineseTranslations(QCoreApplication &app);

} // namespace hostapp
