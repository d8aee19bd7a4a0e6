#include "ui/MemoLines.h"

#include <QPlainTextEdit>

TMemoLines::TMemoLines(QPlainTextEdit* memo) : memo_(memo) {}

void TMemoLines::Add(const std::string& line)
{
    memo_->appendPlainText(QString::fromStdString(line));
}

void TMemoLines::Clear()
{
    memo_->clear();
}
