#pragma once
// The host's answers to the plug-in's requests: the company information editor, the read-only
// view of a sale-out bill and the view of an order's express record.

#include "platform/db/UniQuery.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace hostapp {

class CompanyEditor : public QDialog {
    Q_OBJECT
public:
    CompanyEditor(db::TUniConnection &conn, QWidget *parent = nullptr);
    // Writes the edits into the newest company record (a new one when there is none).
    void save();

private:
    void fillAreas(QComboBox *combo, int parentId, int selectId);
    // The region a typed text names, made the box's choice (nothing when none or several fit).
    void completeRegion(QComboBox *combo);
    db::TUniConnection &m_conn;
    db::TUniQuery m_company;
    QLineEdit *m_name, *m_contact, *m_tel, *m_phone, *m_address, *m_postCode;
    QComboBox *m_province, *m_city, *m_district;
};

// Shows the header of a sale-out bill and its lines; the line given is selected.
class SaleOutView : public QDialog {
    Q_OBJECT
public:
    SaleOutView(db::TUniConnection &conn, int formId, int listId, QWidget *parent = nullptr);
    bool found() const { return m_found; }

private:
    db::TUniQuery m_form, m_lines;
    bool m_found = false;
};

// Shows one express record.
class ExpressView : public QDialog {
    Q_OBJECT
public:
    ExpressView(db::TUniConnection &conn, int id, QWidget *parent = nullptr);
    bool found() const { return m_found; }

private:
    db::TUniQuery m_rec;
    bool m_found = false;
};

// Reads "FFormID=5;FListID=2" style arguments; missing keys read as 0.
int RequestArg(const QString &text, const QString &key);

} // namespace hostapp
