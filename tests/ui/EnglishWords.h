#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

// Every text the widgets under root show, root included, hidden ones left
// out: labels, buttons, tabs, the navigation bar, combo box items, the cells
// and headers of tables, memos, edits, the texts of a chart and every tool tip.
QStringList shownTexts(const QWidget* root);

// The English words among texts, one line each naming the word and its text.
// An engine's or driver's own words are allowed where the program quotes them:
// level and mode names, SQL keywords, product names and units, and the texts
// given in quoted (a driver's property names and values, say).
QStringList englishWords(const QStringList& texts, const QSet<QString>& quoted = {});
