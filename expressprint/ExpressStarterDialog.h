#pragma once
// The choice of a starting template for a company that has no waybill template yet: the blank
// base template or one of the ready-made forms of the common couriers, the one whose name fits
// the company picked in advance.

#include <QDialog>

class QListWidget;

class TExpressStarterDialog : public QDialog {
    Q_OBJECT
public:
    explicit TExpressStarterDialog(const QString &company, QWidget *parent = nullptr);
    // The file of the chosen template.
    QString SelectedPath() const;
    QListWidget *lst_Templates = nullptr;
};

// Asks through the dialogs service; the chosen file, or empty when the user cancelled.
QString ChooseExpressStarter(const QString &company);
