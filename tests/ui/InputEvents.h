#pragma once
// Real input for window tests: clicks on grid rows with modifiers, items picked from an open
// drop-down list with the mouse, drags on a header divider. The events go where the screen
// would send them (the viewport under the row, the list of the popup), not to slots.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace testing_input {

// The first column the grid shows.
inline int FirstVisibleColumn(const QTableView *view)
{
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (!view->isColumnHidden(c))
            return c;
    return 0;
}

// A click on a row of a grid, with Ctrl, Shift or nothing held.
inline void ClickRow(QTableView *view, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QModelIndex index = view->model()->index(row, FirstVisibleColumn(view));
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, at);
    QApplication::processEvents();
}

// The rows a grid shows selected, in grid order.
inline QList<int> SelectedRows(const QTableView *view)
{
    QList<int> rows;
    for (const QModelIndex &i : view->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Types a text key by key. A Chinese character comes as the key event an input method
// delivers: no key code of its own, the character as the event's text.
inline void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QApplication::processEvents();
}

// Opens a drop-down list with a click on its arrow; true when the list shows.
inline bool OpenPopup(QComboBox *combo)
{
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, combo);
    QTest::mouseClick(combo, Qt::LeftButton, Qt::NoModifier, arrow.isValid() ? arrow.center() : combo->rect().center());
    for (int i = 0; i < 50 && !combo->view()->isVisible(); ++i)
        QTest::qWait(10);
    // Qt ignores a release that comes right after the click that opened the list.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    return combo->view()->isVisible();
}

// Opens the list and clicks the item of that text in it, as a user picks it.
inline void PickWithMouse(QComboBox *combo, const QString &text)
{
    ASSERT_TRUE(OpenPopup(combo)) << "the list did not open";
    QAbstractItemView *list = combo->view();
    const int row = combo->findText(text);
    ASSERT_GE(row, 0) << text.toStdString() << " is not in the list";
    const QModelIndex index = list->model()->index(row, combo->modelColumn());
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    QTest::mouseMove(list->viewport(), at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 50 && list->isVisible(); ++i)
        QTest::qWait(10);
    QApplication::processEvents();
}

// Drags the right divider of a column's title to a new width.
inline void DragColumnWidth(QTableView *view, int column, int width)
{
    QHeaderView *h = view->horizontalHeader();
    const int y = h->height() / 2;
    const int from = h->sectionViewportPosition(column) + h->sectionSize(column) - 1;
    const int to = h->sectionViewportPosition(column) + width - 1;
    QTest::mouseMove(h->viewport(), QPoint(from, y));
    QTest::mousePress(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(from, y));
    QTest::mouseMove(h->viewport(), QPoint((from + to) / 2, y));
    QTest::mouseMove(h->viewport(), QPoint(to, y));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(to, y));
    QApplication::processEvents();
}

// A click on a column's title.
inline void ClickTitle(QTableView *view, int column)
{
    QHeaderView *h = view->horizontalHeader();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
}

} // namespace testing_input
