#pragma once
// The walk's hands: clicks and keys sent where the screen would send them (the viewport under
// a row, the list of an open drop-down, a tab's rectangle, a toolbar action's button). Each
// answers false, or a text, when the thing to click is not there, so that the walk can name
// the step that failed.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <algorithm>

namespace walk {

// The first column a grid shows.
inline int FirstVisibleColumn(const QTableView *view)
{
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (!view->isColumnHidden(c))
            return c;
    return 0;
}

// A click on a row of a grid with Ctrl, Shift or nothing held.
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

// A click on a column's title.
inline void ClickTitle(QTableView *view, int column)
{
    QHeaderView *h = view->horizontalHeader();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseMove(h->viewport(), at);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
}

// A click on a tab.
inline void ClickTab(QTabBar *bar, int tab)
{
    const QPoint at = bar->tabRect(tab).center();
    QTest::mouseMove(bar, at);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
}

// A click on a push button or any widget's middle.
inline void Click(QWidget *w, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseMove(w, w->rect().center());
    QTest::mouseClick(w, Qt::LeftButton, modifiers, w->rect().center());
    QApplication::processEvents();
}

// A click on a radio button's circle.
inline void ClickRadio(QWidget *radio)
{
    const QPoint at(8, radio->height() / 2);
    QTest::mouseMove(radio, at);
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
}

// A click on the toolbar button of an action; false when the toolbar shows no button for it.
inline bool ClickAction(QToolBar *bar, QAction *action)
{
    QWidget *button = bar->widgetForAction(action);
    if (!button || !button->isVisible())
        return false;
    Click(button);
    return true;
}

// Opens a drop-down list with a click on its arrow; true when the list shows.
inline bool OpenPopup(QComboBox *combo)
{
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, combo);
    const QPoint at = arrow.isValid() ? arrow.center() : combo->rect().center();
    QTest::mouseMove(combo, at);
    QTest::mouseClick(combo, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 50 && !combo->view()->isVisible(); ++i)
        QTest::qWait(10);
    // Qt ignores a release that comes right after the click that opened the list.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    return combo->view()->isVisible();
}

// Clicks the item of that text in the open list; an empty answer when it worked, else what
// went wrong. `whileOpen` runs with the list on screen (a picture of it).
template <typename F>
inline QString ClickInOpenPopup(QComboBox *combo, const QString &text, F whileOpen)
{
    QAbstractItemView *list = combo->view();
    if (!list->isVisible())
        return QStringLiteral("the list did not open");
    const int row = combo->findText(text);
    if (row < 0) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return text + QStringLiteral(" is not in the list: ") + items.join(u',');
    }
    const QModelIndex index = list->model()->index(row, combo->modelColumn());
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    QTest::mouseMove(list->viewport(), at);
    whileOpen();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 50 && list->isVisible(); ++i)
        QTest::qWait(10);
    QApplication::processEvents();
    return list->isVisible() ? QStringLiteral("the list stayed open") : QString();
}

inline QString PickWithMouse(QComboBox *combo, const QString &text)
{
    if (!OpenPopup(combo))
        return QStringLiteral("the list did not open");
    return ClickInOpenPopup(combo, text, [] {});
}

} // namespace walk
