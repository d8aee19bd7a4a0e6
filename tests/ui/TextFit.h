#pragma once

#include <QStringList>

class QWidget;

// The texts shown under root, root included, that are wider than the room
// their widget gives them, or taller where the widget wraps them: one line
// each, naming the widget, its text and both sizes. Empty when every text is
// whole. It reads labels, buttons and check boxes, the tabs of every tab bar,
// the captions of the navigation bar and the texts of graphics views (a
// chart's), which are cut short with "...", and a widget smaller than its
// layout's minimum, which clips what it holds; hidden widgets show nothing.
QStringList cutTexts(const QWidget* root);
