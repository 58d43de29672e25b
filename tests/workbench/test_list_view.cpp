// The workbench's view on a bare window, without a database: the order Tab walks through its
// boxes and buttons, and the toolbar's shortcuts reaching the window from any box in it.

#include "platform/db/UniQuery.h"
#include "workbench/TaobaoListView.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class ListView : public testing::Test {
protected:
    void SetUp() override
    {
        view.build(form, orders, lines);
        form.resize(1280, 800);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // The named component that holds the focus (a combo box's or spin box's own line edit
    // stands for its box).
    static QString focused()
    {
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
                return w->objectName();
        return QString();
    }
    // Presses Tab from `start` until the focus reaches `stop` and names each component the focus
    // went to (once: Tab first walks the year, month and day of a date box).
    static std::string walkTab(QWidget *start, QWidget *stop)
    {
        start->setFocus(Qt::TabFocusReason);
        QStringList seen{focused()};
        for (int i = 0; i < 60 && seen.last() != stop->objectName(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (focused() != seen.last())
                seen << focused();
        }
        return seen.join(QLatin1Char(' ')).toStdString();
    }
    db::TUniQuery orders, lines;
    QWidget form;
    TTaobaoListView view;
};

TEST_F(ListView, TabWalksTheBarsLeftToRightThenTheTabsAndTheGrid)
{
    EXPECT_EQ(walkTab(view.edt_tid, view.grdOrder),
              std::string("edt_tid edt_date edt_dateStart edt_dateEnd cb_seller cb_expno cb_Print RzBitBtn1 "
                             "AdvToolButton1 edt_FExpressName edt_expno edt_expAddNum btn_print btn_preview btn_save "
                             "btn_SendGood btn_DelOrder rzpg_top btn_syncNow grdOrder"));
    // The receiver panel, in the order its boxes were made (name, phone, mobile, ...).
    EXPECT_EQ(walkTab(view.edt_receiver_name, view.edt_FExpress_Note),
              std::string("edt_receiver_name edt_receiver_phone edt_receiver_mobile edt_receiver_state "
                             "edt_receiver_city edt_receiver_district edt_receiver_address edt_receiver_zip "
                             "edt_FExpress_Note"));
}

TEST_F(ListView, ToolbarShortcutsWorkFromAnyBoxOfTheWindow)
{
    QSignalSpy help(view.act_help, &QAction::triggered), close(view.act_Close, &QAction::triggered);
    for (QWidget *box : std::initializer_list<QWidget *>{view.edt_tid, view.edt_expno, view.edt_receiver_name}) {
        box->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    }
    EXPECT_EQ(help.count(), 3);
    EXPECT_EQ(close.count(), 3);
}

} // namespace
